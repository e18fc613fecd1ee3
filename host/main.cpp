// zelvora-till: opens the window and hands it, with the command line, to the app library
// found in the data folder beside this program.
#include "main_window.h"

#include <QApplication>
#include <QDir>
#include <QLibrary>

#include <cstdio>
#include <vector>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

using Entry = int (*)(QWidget *window, int argc, const char *const *argv);

#ifdef Q_OS_WIN
// Started from a console, write there; started under a debugger, open one.
void attachConsole()
{
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (!IsDebuggerPresent() || !AllocConsole())
            return;
    }
    FILE *stream = nullptr;
    if (freopen_s(&stream, "CONOUT$", "w", stdout) != 0)
        return;
    if (freopen_s(&stream, "CONOUT$", "w", stderr) != 0)
        _dup2(_fileno(stdout), 2);
}
#endif

} // namespace

int main(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    attachConsole();
#endif
    QApplication application(argc, argv);

    QLibrary library(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/app")));
    const auto entry = reinterpret_cast<Entry>(library.resolve("zelvora_app_main"));
    if (!entry) {
        std::fputs("Failed to create view controller.\n", stderr);
        return 1;
    }

    // The arguments without the program's name, as UTF-8, in their order.
    std::vector<QByteArray> arguments;
    const QStringList given = QCoreApplication::arguments();
    for (qsizetype i = 1; i < given.size(); ++i)
        arguments.push_back(given.at(i).toUtf8());
    std::vector<const char *> pointers;
    for (const QByteArray &argument : arguments)
        pointers.push_back(argument.constData());

    MainWindow window;
    if (const int failed = entry(&window, int(pointers.size()), pointers.data()))
        return failed;
    window.show();
    return QApplication::exec();
}
