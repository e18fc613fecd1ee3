/*
 * Forwards every Printing call to the implementation made by the printing library, which is loaded
 * on the first call.
 */
#include "loaded_printing.h"

LoadedPrinting::LoadedPrinting(QString library)
    : m_loaded(std::move(library), "zelvora_printing", "printing")
{
}

LoadedPrinting::~LoadedPrinting() = default;

QCoro::Task<std::vector<PrinterInfo>> LoadedPrinting::printers()
{
    co_return co_await _loaded().printers();
}

QCoro::Task<bool> LoadedPrinting::printDirect(
    PrinterInfo printer, QString job, PageFormat format, QByteArray pdf)
{
    co_return co_await _loaded().printDirect(
        std::move(printer), std::move(job), format, std::move(pdf));
}

QCoro::Task<bool> LoadedPrinting::printWithDialog(QString job, PageFormat format, QByteArray pdf)
{
    co_return co_await _loaded().printWithDialog(std::move(job), format, std::move(pdf));
}

QCoro::Task<MonoPage> LoadedPrinting::rasterise(QByteArray pdf, PageFormat format, int dots)
{
    co_return co_await _loaded().rasterise(std::move(pdf), format, dots);
}

// The throw happens inside each coroutine above, so it reaches the caller when it awaits the task.
// The library is tried only once, so a missing one fails every later call the same way.
Printing &LoadedPrinting::_loaded()
{
    Printing *loaded = m_loaded.get();
    if (!loaded)
        throw PrintError("the printing library could not be loaded");
    return *loaded;
}
