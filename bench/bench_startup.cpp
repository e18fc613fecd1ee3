// Launch to a drawn sign-in screen. Starts this program again as a till, which opens a window
// and hands it to the app library loaded the way zelvora-till loads it, and times each run from
// the start of the process to the end of the sign-in screen's first paint. A bare Qt window with
// one Persian label, started the same way in turns, shows what the toolkit alone costs on this
// machine. Target: the till at most 1.5 times the bare window.
// ZELVORA_BENCH_APP names another app library to load (an older build's, to compare).
// Run it under scripts/test-env (a private keyring, no display needed).

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLibrary>
#include <QProcess>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr int runs = 15;
constexpr double targetRatio = 1.5;

QString appLibrary()
{
    const QString chosen = qEnvironmentVariable("ZELVORA_BENCH_APP");
    return chosen.isEmpty() ? QStringLiteral(ZELVORA_APP_LIBRARY) : chosen;
}

// Tells the driver once the sign-in screen has been painted, and ends the till.
class FirstPaint : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->objectName() == QLatin1String("login")) {
            QTimer::singleShot(0, [] {
                std::puts("drawn");
                std::fflush(stdout);
                std::_Exit(0);
            });
        }
        return false;
    }
};

int till(int argc, char **argv)
{
    QApplication application(argc, argv);
    QLibrary library(appLibrary());
    using Entry = int (*)(QWidget * window, int argc, const char *const *argv);
    const auto entry = reinterpret_cast<Entry>(library.resolve("zelvora_app_main"));
    if (!entry) {
        std::fprintf(stderr, "%s\n", qPrintable(library.errorString()));
        return 1;
    }
    FirstPaint firstPaint;
    application.installEventFilter(&firstPaint);
    QWidget window;
    window.resize(1366, 768);
    const char *const arguments[] = {"--base-url", "http://127.0.0.1:9/api/v1"};
    if (const int failed = entry(&window, 2, arguments))
        return failed;
    window.show();
    QTimer::singleShot(10000, [] { std::_Exit(3); }); // never drawn
    return QApplication::exec();
}

int bare(int argc, char **argv)
{
    QApplication application(argc, argv);
    FirstPaint firstPaint;
    application.installEventFilter(&firstPaint);
    QWidget window;
    window.resize(1366, 768);
    auto *label = new QLabel(QStringLiteral("ورود به زلورا"), &window);
    label->setObjectName(QStringLiteral("login"));
    window.show();
    QTimer::singleShot(10000, [] { std::_Exit(3); }); // never drawn
    return QApplication::exec();
}

// One launch of this program in `mode`, to its first paint, in milliseconds; none when
// nothing was drawn.
std::optional<double> launch(const QString &mode)
{
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(QCoreApplication::applicationFilePath(), {mode});
    bool drawn = false;
    while (!drawn && process.waitForReadyRead(10000))
        drawn = process.readAllStandardOutput().contains("drawn");
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    process.waitForFinished(5000);
    if (!drawn) {
        std::fprintf(stderr, "%s: nothing was drawn\n%s", qPrintable(mode),
            process.readAllStandardError().constData());
        return std::nullopt;
    }
    return ms;
}

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--till") == 0)
        return till(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--bare") == 0)
        return bare(argc, argv);
    QCoreApplication application(argc, argv);
    std::vector<double> bareTimes;
    std::vector<double> tillTimes;
    // In turns, so that both see the same machine.
    for (int i = 0; i < runs; ++i) {
        const std::optional<double> bareMs = launch(QStringLiteral("--bare"));
        const std::optional<double> tillMs = launch(QStringLiteral("--till"));
        if (!bareMs || !tillMs)
            return 1;
        bareTimes.push_back(*bareMs);
        tillTimes.push_back(*tillMs);
    }
    const double tillMs = median(tillTimes);
    const double bareMs = median(bareTimes);
    std::printf("launch to a drawn sign-in screen, median of %d in turns: %.1f ms; a bare Qt "
                "window with a label: %.1f ms; ratio %.2f (target <= %.1f); the till costs %.1f "
                "ms more\n",
        runs, tillMs, bareMs, tillMs / bareMs, targetRatio, tillMs - bareMs);
    return 0;
}
