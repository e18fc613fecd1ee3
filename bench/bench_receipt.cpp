// Laying out a receipt of 30 lines as a PDF, after the first one has loaded the fonts.

#include "desktop/receipt.h"
#include "desktop/store.h"
#include "format.h"

#include <benchmark/benchmark.h>

#include <QApplication>

namespace {

// A fixed sample receipt with thirty lines. Quantities run 1.5, 2.5 … 30.5, and each line's last
// value grows by 1,250,000, from 1,250,000 up to 37,500,000.
ReceiptData thirtyLines()
{
    ReceiptData data;
    data.shop = QStringLiteral("فروشگاه نمونه");
    data.title = ReceiptData::saleTitle;
    data.number = QStringLiteral("10245");
    data.date = QStringLiteral("1403/05/12");
    for (int i = 0; i < 30; ++i)
        data.lines.push_back(
            {QStringLiteral("شیر کم‌چرب پگاه یک لیتری بستهٔ %1")
                    .arg(i + 1),
                1.5 + i, QStringLiteral("عدد"), 1250000LL * (i + 1)});
    // The totals are set as given, not summed from the lines.
    data.subtotal = 581250000;
    data.discount = 1250000;
    data.vat = 52000000;
    data.total = 632000000;
    data.method = QStringLiteral("نقد");
    data.cashier = QStringLiteral("مریم");
    data.tendered = 640000000;
    return data;
}

void receiptOf30Lines(benchmark::State &state)
{
    const ReceiptData data = thirtyLines();
    TillSettings settings;
    settings.footer = QStringLiteral(
        "کالای فروخته‌شده تا سه روز با فاکتور تعویض "
        "می‌شود.");
    // This untimed first call pays for loading the fonts, so each loop pass times only a later
    // layout. DoNotOptimize keeps the PDF from being discarded as unused.
    benchmark::DoNotOptimize(receiptPdf(data, settings, format::toman)); // loads the fonts
    for (auto _ : state)
        benchmark::DoNotOptimize(receiptPdf(data, settings, format::toman));
    state.SetLabel("after the first");
}
BENCHMARK(receiptOf30Lines)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform lets the benchmark run with no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application object must exist before any benchmark lays out text.
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
