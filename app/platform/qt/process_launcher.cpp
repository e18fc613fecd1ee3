#include "process_launcher.h"

#include <QCoreApplication>
#include <QProcess>

QCoro::Task<> ProcessLauncher::start(QString program, QStringList arguments)
{
    // Detached: the new process outlives this one, which ends right after.
    if (!QProcess::startDetached(program, arguments))
        throw LaunchError("the program could not be started");
    co_return;
}

void ProcessLauncher::quit(int exitCode)
{
    QCoreApplication::exit(exitCode);
}
