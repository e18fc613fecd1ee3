// Posting an outbox of sales made without the service. The sale screen is shown with its outbox
// page open, 1,000 sales are kept while the connection is cut, and then the connection returns:
// prints how long the outbox took to reach the service (each sale posted under its key, one at a
// time) and the longest piece of work on the interface thread meanwhile (target 16 ms).
//
//   bench_outbox [SALES] [sale]   ("sale": the sale section shown instead of the outbox page)

#include "api/catalogue.h"
#include "api/session.h"
#include "api/till.h"
#include "async.h"
#include "desktop/parts/till_section.h"
#include "desktop/store.h"
#include "gui/gui_support.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "screens/sale/sale_screen.h"
#include "screens/sale/sale_state.h"
#include "support/sandbox_runner.h"
#include "support/test_folders.h"
#include "support/wait_task.h"
#include "timed_application.h"

#include <QElapsedTimer>

#include <cstdio>

namespace {

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    const int sales = argc > 1 ? QByteArray(argv[1]).toInt() : 1000;
    setUpApplication();
    platform::provide<SecureStore>(std::make_shared<MemoryStore>());
    platform::provide<Folders>(std::make_shared<TestFolders>());

    SandboxRunner sandbox;
    if (!sandbox.start(60000)) {
        std::fprintf(stderr, "sandbox: %s\n", qPrintable(sandbox.errorString()));
        return 1;
    }
    Session session(sandbox.baseUrl());
    waitTask(
        session.signIn(QStringLiteral("owner@zelvora.test"), SandboxRunner::defaultPassword()));
    SaleScreen screen(session);
    screen.resize(1366, 768);
    screen.show();
    SaleScreenState &state = screen.state();
    if (!QTest::qWaitFor([&] { return state.catalogue().wholeAt().has_value(); }, 60000)) {
        std::fprintf(stderr, "the price list did not arrive\n");
        return 1;
    }
    // The day's first quote teaches the till the tax rate its offline totals use.
    const std::optional<PosItem> good = state.catalogue().find(42);
    if (!good) {
        std::fprintf(stderr, "good 42 is not in the price list\n");
        return 1;
    }
    state.pick(*good);
    if (!QTest::qWaitFor([&] { return state.till().servedTaxRate().has_value(); }, 10000)) {
        std::fprintf(stderr, "no quote came\n");
        return 1;
    }
    state.clearCart();
    waitTask(state.prefs().change([](TillSettings &s) {
        s.offlineSales = true;
        s.offlineMaxSales = 100000;
    }));

    // The connection cut; the sales kept as the till keeps them, each with its shift entry.
    sandbox.closeWithoutReply(QStringLiteral("/*"), -1);
    waitTask(state.find(QStringLiteral("42"))); // a search without an answer: offline
    if (!state.sellsOffline()) {
        std::fprintf(stderr, "the till does not sell offline\n");
        return 1;
    }
    QElapsedTimer keeping;
    keeping.start();
    for (int sale = 0; sale < sales; ++sale) {
        state.till().add(*good);
        const JournalEntry kept = state.till().sellHere(std::nullopt);
        ShiftSale logged {0, std::nullopt, kept.provisional->total, QStringLiteral("cash"),
            QStringLiteral("نقد"), Clock::current().now(), {}};
        logged.key = kept.key;
        logged.provisionalNumber = kept.provisional->number;
        logged.provisionalTotal = kept.provisional->total;
        waitTask(state.shift().record(std::move(logged)));
        // Back to the loop between sales, as at the counter: the screen's old drawings go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    std::printf("kept %d sales in the outbox in %.1f s (%.2f ms a sale)\n", sales,
        double(keeping.elapsed()) / 1000, double(keeping.elapsed()) / sales);
    const bool onPage = !(argc > 2 && qstrcmp(argv[2], "sale") == 0);
    state.go(onPage ? TillSection::outbox : TillSection::sale);
    QTest::qWait(200);

    sandbox.clearFaults();
    app.longest = app.longestCpu = 0;
    QElapsedTimer posting;
    posting.start();
    spawn(state.knock());
    if (!QTest::qWaitFor([&] { return state.outboxCount() == 0; }, 600000)) {
        std::fprintf(stderr, "the outbox was not posted: %d left\n", state.outboxCount());
        return 1;
    }
    const qint64 took = posting.elapsed();
    std::printf("%s: ", onPage ? "outbox page shown" : "sale section shown");
    std::printf("posting %d offline sales: %.1f s (%.1f ms a sale); longest piece of work on the "
                "interface thread %.2f ms (target 16 ms; %s), %.2f ms of its own processor time\n",
        sales, double(took) / 1000, double(took) / sales, ms(app.longest),
        qPrintable(app.longestWhat), ms(app.longestCpu));
    return 0;
}
