// zelvora-sandbox: a local stand-in for the Zelvora accounting service, for running the till and
// for its end-to-end tests. Loopback only.
#include "options.h"
#include "pdf.h"
#include "server.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#include <httplib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace {

// Starts the sandbox: it parses options, seeds the database inside one transaction, binds the HTTP
// server, then runs Qt's event loop on the main thread while httplib listens on a second thread.
// Invoice PDFs are drawn on the Qt thread, so renderPdf hands each render to that thread and waits
// for it. SIGINT and SIGTERM write one byte into g_signalPipe, and a QSocketNotifier on the read
// end stops the server from the Qt thread. When listening ends, the listener thread queues quit,
// qt.exec() returns, and main joins the thread.
int g_signalPipe[2] = {-1, -1};

// Qt's own chatter (the offscreen platform's warnings) is noise in a server log.
void qtMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Only critical and fatal messages are printed; warnings, info and debug output are dropped.
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "zelvora-sandbox: %s\n", qPrintable(message));
}

// Runs in signal context, so it only writes a byte; the shutdown itself happens in the notifier's
// slot on the Qt thread.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char **argv)
{
    using namespace sandbox;
    const auto started = std::chrono::steady_clock::now();

    Options options;
    const std::string problem = parseOptions(argc, argv, options);
    // "help" prints usage to stdout and exits 0; any other non-empty text is an error reported on
    // stderr with exit status 2.
    if (problem == "help") {
        std::fputs(usage(), stdout);
        return 0;
    }
    if (!problem.empty()) {
        std::fprintf(stderr, "zelvora-sandbox: %s\n%s", problem.c_str(), usage());
        return 2;
    }

    // Qt is here only to draw invoice PDFs; it never needs a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(qtMessages);
    // Qt is given only the program name (argc 1), so the sandbox's own flags are never parsed as
    // Qt options.
    int qtArgc = 1;
    QGuiApplication qt(qtArgc, argv);
    loadPdfFont();
    // Ignoring SIGPIPE keeps the process alive when a client closes its socket while a reply is
    // being written.
    std::signal(SIGPIPE, SIG_IGN);

    try {
        Db db(options.db);
        App app(options, db);
        db.exec("BEGIN IMMEDIATE");
        app.seed();
        db.exec("COMMIT");

        // Called from httplib's worker threads; the blocking queued call waits for
        // renderInvoicePdf to finish on the Qt thread, which is why pdf can be captured by
        // reference.
        app.renderPdf = [](const json &doc) {
            std::string pdf;
            QMetaObject::invokeMethod(
                qApp, [&] { pdf = renderInvoicePdf(doc); }, Qt::BlockingQueuedConnection);
            return pdf;
        };

        httplib::Server server;
        // A negative result means binding failed; the address printed below uses this returned
        // port rather than options.port.
        const int port = app.bind(server);
        if (port < 0) {
            std::fprintf(stderr, "zelvora-sandbox: cannot listen on 127.0.0.1:%d\n", options.port);
            return 1;
        }

        // Handlers are installed only if the pipe was created; otherwise the default signal
        // behaviour stays.
        if (::pipe(g_signalPipe) == 0) {
            struct sigaction action
            {
            };
            action.sa_handler = onSignal;
            sigemptyset(&action.sa_mask);
            sigaction(SIGINT, &action, nullptr);
            sigaction(SIGTERM, &action, nullptr);
        }
        // Fires on the Qt thread after onSignal has written; reading the byte drains the pipe
        // before the server is stopped.
        QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
        QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
            char byte = 0;
            [[maybe_unused]] const auto got = ::read(g_signalPipe[0], &byte, 1);
            server.stop();
        });

        // listen_after_bind blocks until server.stop(); queuing quit afterwards ends the event
        // loop however the server came to stop.
        std::thread listener([&] {
            server.listen_after_bind();
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        });

        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - started)
                            .count();
        std::fprintf(stderr, "zelvora-sandbox: seed %s, database %s, ready in %lld ms\n",
            db.meta("seed").c_str(), options.db.c_str(), static_cast<long long>(ms));
        std::printf("zelvora-sandbox listening on http://127.0.0.1:%d/api/v1\n", port);
        std::fflush(stdout);

        // Once the event loop ends, the server is stopped and the listener thread joined before
        // main returns.
        const int rc = qt.exec();
        server.stop();
        listener.join();
        return rc;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "zelvora-sandbox: %s\n", error.what());
        return 1;
    }
}
