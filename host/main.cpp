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

#include <shellapi.h>
#endif

namespace {

using Entry = int (*)(QWidget *window, int argc, const char *const *argv);

// The command line without the program's name, as UTF-8, in order and as the process received
// it: taken before QApplication, which removes the options it reads itself (-reverse, -style...).
std::vector<QByteArray> programArguments(int argc, char *argv[])
{
    std::vector<QByteArray> arguments;
#ifdef Q_OS_WIN
    // argv is in the ANSI code page here; the wide command line holds every character.
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    int count = 0;
    LPWSTR *wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        return arguments;
    for (int i = 1; i < count; ++i) {
        // An argument that is not valid UTF-16 becomes an empty text.
        const int size = WideCharToMultiByte(
            CP_UTF8, WC_ERR_INVALID_CHARS, wide[i], -1, nullptr, 0, nullptr, nullptr);
        QByteArray utf8(qMax(size, 1), '\0');
        if (size > 0)
            WideCharToMultiByte(
                CP_UTF8, WC_ERR_INVALID_CHARS, wide[i], -1, utf8.data(), size, nullptr, nullptr);
        utf8.chop(1); // the terminating zero
        arguments.push_back(utf8);
    }
    LocalFree(wide);
#else
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
#endif
    return arguments;
}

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
    const std::vector<QByteArray> arguments = programArguments(argc, argv);
    QApplication application(argc, argv);
    // Desktops match the window to its menu entry (and its icon) by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("ir.zelvora.till"));

    QLibrary library(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/app")));
    const auto entry = reinterpret_cast<Entry>(library.resolve("zelvora_app_main"));
    if (!entry) {
        std::fputs("Failed to create view controller.\n", stderr);
        return 1;
    }

    std::vector<const char *> pointers;
    for (const QByteArray &argument : arguments)
        pointers.push_back(argument.constData());

    MainWindow window;
    if (const int failed = entry(&window, int(pointers.size()), pointers.data()))
        return failed;
    window.show();
    return QApplication::exec();
}
