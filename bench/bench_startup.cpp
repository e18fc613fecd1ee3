// Launch to a drawn sign-in screen. Starts this program again as a till, which opens a window
// and hands it to the app library loaded the way zelvora-till loads it, and times each run from
// the start of the process to the end of the sign-in screen's first paint. Target: 100 ms.
// Run it under scripts/test-env (a private keyring, no display needed).

#include <QApplication>
#include <QElapsedTimer>
#include <QLibrary>
#include <QProcess>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int runs = 15;
constexpr double targetMs = 100;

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
    QLibrary library(QStringLiteral(ZELVORA_APP_LIBRARY));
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

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--till") == 0)
        return till(argc, argv);
    QCoreApplication application(argc, argv);
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QProcess process;
        QElapsedTimer clock;
        clock.start();
        process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--till")});
        bool drawn = false;
        while (!drawn && process.waitForReadyRead(10000))
            drawn = process.readAllStandardOutput().contains("drawn");
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        process.waitForFinished(5000);
        if (!drawn) {
            std::fprintf(stderr, "run %d: the sign-in screen was not drawn\n%s", i + 1,
                process.readAllStandardError().constData());
            return 1;
        }
        times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    std::printf("launch to a drawn sign-in screen, %d runs: median %.1f ms (target <= %.0f ms), "
                "fastest %.1f ms, slowest %.1f ms\n",
        runs, times[times.size() / 2], targetMs, times.front(), times.back());
    return 0;
}
