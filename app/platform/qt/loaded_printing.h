#pragma once

#include "loaded_library.h"
#include "platform/printing.h"

// Printing lives in a library of its own, with Qt PrintSupport and Qt Pdf. It is loaded the
// first time the till prints or lists its printers, so that starting the till never waits for
// them. Without that library, listing and printing fail with PrintError.
class LoadedPrinting : public Printing
{
public:
    // `library`: the printing library's path, with or without its platform's prefix and suffix.
    explicit LoadedPrinting(QString library);
    ~LoadedPrinting() override;

    QCoro::Task<std::vector<PrinterInfo>> printers() override;
    QCoro::Task<bool> printDirect(
        PrinterInfo printer, QString job, PageFormat format, QByteArray pdf) override;
    QCoro::Task<bool> printWithDialog(QString job, PageFormat format, QByteArray pdf) override;
    QCoro::Task<MonoPage> rasterise(QByteArray pdf, PageFormat format, int dots) override;

private:
    // The loaded printing; throws PrintError when the library cannot be loaded.
    Printing &_loaded();

    LoadedService<Printing> m_loaded;
};
