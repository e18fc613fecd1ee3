// From a cold start to the first scan, as the cashier feels it. The till starts with a stored
// session (its token in the keyring) and a stored price list of the sandbox's 100,000 goods, and
// a known code is typed into the search field with Enter as soon as the till can sell. Each run
// is a new process of this program, timed from just before it is started:
// - the sale screen drawn, the price list's index in place, and the code's line drawn in the
//   cart (target 600 ms, not counting the service's answers the start waits for: /me and
//   /pos/setup, as the sandbox's log times them);
// - then, in the same till, Enter on a known code to its cart line drawn (target 16 ms);
// - the same offline (no service): Enter to the till's answer drawn.
// It also prints the interface thread's own processor time from Enter to the line drawn, and the
// widgets created per scan (from one Enter to the next: the line, its quote and the clearing).
// The till's screen is 1920 x 1080 whatever the machine's is: on a small one the compact layout
// would take over, where Enter searches instead of adding.
// ZELVORA_BENCH_APP names another app library to load (an older build's, to compare; point
// LD_LIBRARY_PATH at its folder too, so that this program links the same one).
// Run it under scripts/test-env (a private keyring, no display needed).

#include "api/catalogue.h"
#include "api/session.h"
#include "api/till.h"
#include "platform/qt/keychain_store.h"
#include "platform/registry.h"
#include "screens/sale/receipt_pane.h"
#include "screens/sale/sale_screen.h"
#include "screens/sale/sale_state.h"
#include "screens/sale/search_bar.h"
#include "support/sandbox_runner.h"
#include "support/wait_task.h"
#include "timed_application.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLibrary>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

namespace {

constexpr int runs = 7;
constexpr int scans = 15;
constexpr double sellableTargetMs = 600;
constexpr double frameMs = 16;
constexpr double cpuTargetMs = 4;
constexpr double widgetsTarget = 6;

QString appLibrary()
{
    const QString chosen = qEnvironmentVariable("ZELVORA_BENCH_APP");
    return chosen.isEmpty() ? QStringLiteral(ZELVORA_APP_LIBRARY) : chosen;
}

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The till's side: the app library started as zelvora-till starts it, watched from here.
class Watch : public QObject
{
public:
    Watch(QWidget *window, qint64 startNs, bool online, QStringList codes)
        : m_window(window)
        , m_start(startNs)
        , m_online(online)
        , m_codes(std::move(codes))
    {
        m_poll.setInterval(1);
        connect(&m_poll, &QTimer::timeout, this, &Watch::poll);
        m_poll.start();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded
            && static_cast<QChildEvent *>(event)->child()->isWidgetType())
            ++m_widgets;
        if (event->type() != QEvent::Paint)
            return false;
        const QString name = watched->objectName();
        if (!m_screenDrawn && name == SaleSearchBar::fieldKey) {
            m_screenDrawn = true;
            mark("screen");
        }
        if (m_waitingFor && name == *m_waitingFor) {
            m_waitingFor.reset();
            const qint64 took = nowNs() - m_enterAt;
            const qint64 busy = threadCpuNs() - m_enterCpu;
            QTimer::singleShot(0, this, [this, took, busy] { answered(took, busy); });
        }
        return false;
    }

private:
    void mark(const char *what, qint64 ns = -1)
    {
        std::printf("%s %.3f\n", what, double(ns < 0 ? nowNs() - m_start : ns) / 1e6);
        std::fflush(stdout);
    }

    SaleScreen *screen() const { return m_window->findChild<SaleScreen *>(); }
    // The search field shown: a view made again leaves its old one behind for a moment.
    QLineEdit *field() const
    {
        for (QLineEdit *shown : screen()->findChildren<QLineEdit *>(SaleSearchBar::fieldKey)) {
            if (shown->isVisible())
                return shown;
        }
        return nullptr;
    }

    void poll()
    {
        SaleScreen *sale = screen();
        if (!sale)
            return;
        SaleScreenState &state = sale->state();
        if (!m_opened && state.catalogue().length() > 0) {
            m_opened = true;
            mark("opened");
        }
        if (!m_indexed && state.catalogue().length() > 0 && !state.catalogue().indexing()
            && !state.catalogue().indexWanted()) {
            m_indexed = true;
            mark("indexed");
        }
        if (m_waitingFor && m_enterAt != 0 && nowNs() - m_enterAt > 5'000'000'000) {
            QStringList seen;
            for (const QWidget *widget : m_window->findChildren<QWidget *>()) {
                if (widget->objectName().startsWith(QStringLiteral("till-line"))
                    || widget->objectName().startsWith(QStringLiteral("tab-")))
                    seen.append(widget->objectName());
            }
            QStringList lines;
            for (const CartLine &line : state.till().lines())
                lines.append(QString::number(line.item.variantId) + QLatin1Char('x')
                    + QString::number(line.qty));
            const std::optional<PosItem> coded = state.catalogue().byCode(m_codes.at(m_scanned));
            std::fprintf(stderr, "lines %s; waiting %zu; code %s is %lld\n",
                qPrintable(lines.join(QLatin1Char(' '))), state.till().waiting().size(),
                qPrintable(m_codes.at(m_scanned)), qlonglong(coded ? coded->variantId : -1));
            std::fprintf(stderr, "field «%s», searching %d, results %zu for «%s», code %s\n",
                qPrintable(field() ? field()->text() : QString()), int(state.searching()),
                state.results().size(), qPrintable(state.resultsFor().value_or(QString())),
                qPrintable(m_codes.join(QLatin1Char(' '))));
            std::fprintf(stderr, "no %s after 5 s; there are: %s; notice: %s; fields %lld\n",
                qPrintable(*m_waitingFor), qPrintable(seen.join(QLatin1Char(' '))),
                qPrintable(state.notice().value_or(QString())),
                qlonglong(sale->findChildren<QLineEdit *>(SaleSearchBar::fieldKey).size()));
            std::_Exit(4);
        }
        const bool ready = m_online ? state.canSell() && !state.offline() : state.offline();
        if (!m_started && m_screenDrawn && ready)
            scan();
        if (m_scanned > scans && m_indexed) {
            m_poll.stop();
            std::_Exit(0);
        }
    }

    // Types the next code and presses Enter; the line (online) or the answer (offline) is
    // awaited as a paint.
    void scan()
    {
        QLineEdit *field = this->field();
        if (!field)
            return;
        if (!m_started)
            mark("sellable");
        m_started = true;
        field->setFocus();
        QTest::keyClicks(field, m_codes.at(m_scanned));
        // Offline the answer is the code's good in the tile (the tabs row stays as it is).
        m_waitingFor = m_online ? ReceiptPane::lineKey + QStringLiteral("0-name")
                                : QStringLiteral("goods-tile");
        // The widgets since the last Enter: that scan's line, its quote and its clearing.
        if (m_started && m_scanned > 1)
            mark("scan-widgets", m_widgets * 1'000'000);
        m_widgets = 0;
        m_enterAt = nowNs();
        m_enterCpu = threadCpuNs();
        QTest::keyClick(field, Qt::Key_Return);
    }

    void answered(qint64 took, qint64 busy)
    {
        if (m_scanned == 0) {
            mark("first-line", nowNs() - m_start);
        } else {
            mark("scan", took);
            mark("scan-cpu", busy);
        }
        ++m_scanned;
        if (m_scanned <= scans) {
            if (QLineEdit *shown = field())
                shown->clear();
            // The cart shows a few lines without scrolling: each scan's line is its first.
            Till &till = screen()->state().till();
            const std::vector<CartLine> lines = till.lines();
            for (const CartLine &line : lines)
                till.setQty(line, 0);
            QTimer::singleShot(30, this, [this] { scan(); });
        }
    }

    QWidget *m_window;
    qint64 m_start;
    bool m_online;
    QStringList m_codes; // known codes of different goods, one a scan
    QTimer m_poll;
    bool m_screenDrawn = false;
    bool m_opened = false;
    bool m_indexed = false;
    bool m_started = false; // the first scan
    int m_scanned = 0;
    std::optional<QString> m_waitingFor;
    qint64 m_enterAt = 0;
    qint64 m_enterCpu = 0;
    qint64 m_widgets = 0; // created since the last Enter
};

int till(int argc, char **argv)
{
    const qint64 start = QByteArray(argv[2]).toLongLong();
    const bool online = qstrcmp(argv[3], "online") == 0;
    const QStringList codes = QString::fromLatin1(argv[5]).split(QLatin1Char(','));
    QApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zelvora-till"));
    QLibrary library(appLibrary());
    using Entry = int (*)(QWidget * window, int argc, const char *const *argv);
    const auto entry = reinterpret_cast<Entry>(library.resolve("zelvora_app_main"));
    if (!entry) {
        std::fprintf(stderr, "%s\n", qPrintable(library.errorString()));
        return 1;
    }
    QWidget window;
    window.resize(1366, 768);
    Watch watch(&window, start, online, codes);
    application.installEventFilter(&watch);
    const QByteArray base = argv[4];
    const char *const arguments[] = {"--base-url", base.constData()};
    if (const int failed = entry(&window, 2, arguments))
        return failed;
    window.show();
    QTimer::singleShot(60000, [] { std::_Exit(3); }); // stuck
    return QApplication::exec();
}

// Waits in an event loop of its own until `done`, at most `ms`: QTest::qWaitFor's short turns
// of the loop leave an older keyring reader of the app library waiting for good.
template <typename Done> bool waitUntil(Done done, int ms)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(10);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

// The stored session and price list: signs in and lets one till download the whole list.
int prepare(int argc, char **argv)
{
    QApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zelvora-till"));
    QLibrary library(appLibrary());
    using Entry = int (*)(QWidget * window, int argc, const char *const *argv);
    const auto entry = reinterpret_cast<Entry>(library.resolve("zelvora_app_main"));
    if (!entry)
        return 1;
    QWidget window;
    window.resize(1366, 768);
    const QByteArray base = argv[2];
    const char *const arguments[] = {"--base-url", base.constData()};
    if (entry(&window, 2, arguments) != 0)
        return 1;
    window.show();
    const bool signedIn = waitUntil(
        [&] {
            auto *sale = window.findChild<SaleScreen *>();
            return sale && sale->state().canSell();
        },
        30000);
    if (!signedIn) {
        QStringList shown;
        for (const QWidget *widget : window.findChildren<QWidget *>()) {
            if (widget->isVisible() && !widget->objectName().isEmpty())
                shown.append(widget->objectName());
        }
        std::fprintf(stderr, "the stored session did not open a sale screen that sells: %s\n",
            qPrintable(shown.join(QLatin1Char(' '))));
        return 1;
    }
    SaleScreenState &state = window.findChild<SaleScreen *>()->state();
    if (!waitUntil([&] { return state.catalogue().wholeAt().has_value(); }, 300000)) {
        std::fprintf(stderr, "the price list did not arrive\n");
        return 1;
    }
    const QString file = QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                             .filePath(Catalogue::fileName);
    if (!waitUntil([&] { return QFile::exists(file); }, 60000)) {
        std::fprintf(stderr, "the price list was not stored\n");
        return 1;
    }
    waitUntil([] { return false; }, 3000); // its index built, and every file written
    QStringList codes;
    const Catalogue &list = state.catalogue();
    for (qsizetype at = 0; at < list.length() && codes.size() <= scans; at += 997) {
        const PosItem item = list.item(at);
        if (item.barcode && list.byCode(*item.barcode))
            codes.append(*item.barcode);
    }
    std::printf("%lld\n%s\n", qlonglong(list.length()), qPrintable(codes.join(QLatin1Char(' '))));
    return 0;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The marks one run of the till printed, by name; "scan" gathers every scan.
struct Run
{
    std::map<QByteArray, double> marks;
    std::vector<double> scans;
    std::vector<double> scanCpu;
    std::vector<double> scanWidgets;
    bool ok = false;
};

Run launch(const QProcessEnvironment &environment, const QString &mode, const QString &base,
    const QStringList &codes)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    const qint64 start = nowNs();
    process.start(QCoreApplication::applicationFilePath(),
        {QStringLiteral("--till"), QString::number(start), mode, base,
            codes.join(QLatin1Char(','))});
    process.waitForFinished(90000);
    Run run;
    run.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 2)
            continue;
        if (parts[0] == "scan")
            run.scans.push_back(parts[1].toDouble());
        else if (parts[0] == "scan-cpu")
            run.scanCpu.push_back(parts[1].toDouble());
        else if (parts[0] == "scan-widgets")
            run.scanWidgets.push_back(parts[1].toDouble());
        else
            run.marks[parts[0]] = parts[1].toDouble();
    }
    if (!run.ok)
        std::fprintf(stderr, "%s run failed (status %d, %zu marks):\n%s\n", qPrintable(mode),
            process.exitCode(), run.marks.size(), process.readAllStandardError().constData());
    return run;
}

// What the sandbox spent on the answers the start waits for, from its log lines since `from`.
double serviceMs(const QString &log, qint64 &from)
{
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    file.seek(from);
    const QByteArray added = file.readAll();
    from += added.size();
    double ms = 0;
    static const QRegularExpression line(
        QStringLiteral("^GET (/api/v1)?(/me|/pos/setup) \\S+ (\\d+(?:\\.\\d+)?)ms$"));
    for (const QByteArray &text : added.split('\n')) {
        const QRegularExpressionMatch match = line.match(QString::fromUtf8(text));
        if (match.hasMatch())
            ms += match.captured(3).toDouble();
    }
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 6 && qstrcmp(argv[1], "--till") == 0)
        return till(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--prepare") == 0)
        return prepare(argc, argv);
    QTemporaryDir root;
    // A screen of our own size, so that the desktop layout is the one measured everywhere.
    const QString screens = QDir(root.path()).filePath(QStringLiteral("screens.json"));
    {
        QFile file(screens);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(R"({"screens": [{"name": "bench", "x": 0, "y": 0, "width": 1920,)"
                   R"( "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    }
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens).toLocal8Bit());
    QApplication application(argc, argv);
    qputenv("XDG_DATA_HOME", QDir(root.path()).filePath(QStringLiteral("data")).toLocal8Bit());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();

    SandboxRunner::Options options;
    options.seed = QStringLiteral("big");
    options.db = QDir(root.path()).filePath(QStringLiteral("shop.sqlite"));
    options.logFile = QDir(root.path()).filePath(QStringLiteral("sandbox.log"));
    SandboxRunner sandbox(options);
    if (!sandbox.start(120000)) {
        std::fprintf(stderr, "sandbox: %s\n", qPrintable(sandbox.errorString()));
        return 1;
    }
    // The stored session: a token in the keyring, where the till keeps it.
    platform::provide<SecureStore>(std::make_shared<KeychainStore>(QStringLiteral("zelvora-till")));
    const QByteArray token = sandbox.signIn(QStringLiteral("owner@zelvora.test"));
    if (token.isEmpty()) {
        std::fprintf(stderr, "cannot sign in\n");
        return 1;
    }
    waitTask(platform::require<SecureStore>("secure store")
                 .write(Session::tokenKey, QString::fromLatin1(token)));
    QProcess preparing;
    preparing.setProcessEnvironment(environment);
    preparing.start(
        QCoreApplication::applicationFilePath(), {QStringLiteral("--prepare"), sandbox.baseUrl()});
    preparing.waitForFinished(600000);
    const QByteArray goods = preparing.readAllStandardOutput().trimmed();
    if (preparing.exitCode() != 0 || goods.split('\n').value(0).toLongLong() < 100000) {
        std::fprintf(stderr, "no stored price list: %s\n%s\n", goods.constData(),
            preparing.readAllStandardError().constData());
        return 1;
    }

    // Codes that name one good each, spread over the stored list, as the first till found them.
    const QStringList codes
        = QString::fromLatin1(goods.split('\n').value(1)).split(QLatin1Char(' '));
    if (codes.size() <= scans) {
        std::fprintf(stderr, "too few goods with a code of their own\n");
        return 1;
    }
    qint64 logAt = QFileInfo(options.logFile).size();
    std::vector<double> screen, opened, sellable, indexed, line, net, service, scansOnline,
        scansOffline, cpuOnline, cpuOffline, offlineScreen, widgetsOnline, widgetsOffline;
    // Online and offline in turns, so that both see the same machine.
    for (int i = 0; i < runs; ++i) {
        const Run online = launch(environment, QStringLiteral("online"), sandbox.baseUrl(), codes);
        const double answers = serviceMs(options.logFile, logAt);
        const Run offline = launch(environment, QStringLiteral("offline"),
            QStringLiteral("http://127.0.0.1:9/api/v1"), codes);
        serviceMs(options.logFile, logAt);
        if (!online.ok || !offline.ok)
            return 1;
        screen.push_back(online.marks.at("screen"));
        opened.push_back(online.marks.at("opened"));
        sellable.push_back(online.marks.at("sellable"));
        indexed.push_back(online.marks.at("indexed"));
        line.push_back(online.marks.at("first-line"));
        service.push_back(answers);
        net.push_back(online.marks.at("first-line") - answers);
        scansOnline.insert(scansOnline.end(), online.scans.begin(), online.scans.end());
        scansOffline.insert(scansOffline.end(), offline.scans.begin(), offline.scans.end());
        cpuOnline.insert(cpuOnline.end(), online.scanCpu.begin(), online.scanCpu.end());
        cpuOffline.insert(cpuOffline.end(), offline.scanCpu.begin(), offline.scanCpu.end());
        widgetsOnline.insert(
            widgetsOnline.end(), online.scanWidgets.begin(), online.scanWidgets.end());
        widgetsOffline.insert(
            widgetsOffline.end(), offline.scanWidgets.begin(), offline.scanWidgets.end());
        offlineScreen.push_back(offline.marks.at("screen"));
    }
    std::printf("start to sellable, 100,000 goods stored, median of %d runs:\n", runs);
    std::printf("  first scanned code's line drawn: %.1f ms, of which the service's answers "
                "(/me, /pos/setup) %.1f ms: %.1f ms without them (target <= %.0f ms)\n",
        median(line), median(service), median(net), sellableTargetMs);
    std::printf("  sale screen drawn: %.1f ms (offline: %.1f ms); stored list open: %.1f ms; "
                "sellable (the service's setup in): %.1f ms; index in place: %.1f ms\n",
        median(screen), median(offlineScreen), median(opened), median(sellable), median(indexed));
    const auto worst = [](const std::vector<double> &values) {
        return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
    };
    std::printf("scan to line, 100,000 goods, %zu scans: online Enter to the cart line drawn "
                "%.2f ms median, %.2f ms longest (target <= %.0f ms); offline Enter to the "
                "answer drawn %.2f ms median, %.2f ms longest (target <= %.0f ms)\n",
        scansOnline.size(), median(scansOnline), worst(scansOnline), frameMs, median(scansOffline),
        worst(scansOffline), frameMs);
    std::printf("  the interface thread's own processor time meanwhile: online %.2f ms (target "
                "<= %.0f ms), offline %.2f ms (medians)\n",
        median(cpuOnline), cpuTargetMs, median(cpuOffline));
    std::printf(
        "  widgets created per scan, Enter to the next Enter: online %.0f (target <= %.0f), "
        "offline %.0f (medians)\n",
        median(widgetsOnline), widgetsTarget, median(widgetsOffline));
    return 0;
}
