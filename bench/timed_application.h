#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <ctime>

// The calling thread's own processor time: on a busy machine it waits for a processor too.
inline qint64 threadCpuNs()
{
    timespec now = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Times every event the application delivers from its loop, to find the longest stall.
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_depth++ > 0) {
            const bool done = QApplication::notify(receiver, event);
            --m_depth;
            return done;
        }
        QElapsedTimer clock;
        clock.start();
        const qint64 cpuBefore = threadCpuNs();
        const QEvent::Type type = event->type();
        const char *kind = receiver->metaObject()->className();
        const bool done = QApplication::notify(receiver, event);
        const qint64 took = clock.nsecsElapsed();
        longestCpu = std::max(longestCpu, threadCpuNs() - cpuBefore);
        if (took > longest) {
            longest = took;
            longestWhat = QStringLiteral("%1, event %2").arg(QLatin1String(kind)).arg(int(type));
        }
        --m_depth;
        return done;
    }

    qint64 longest = 0;
    // The same by the thread's own processor time: on a busy machine a piece of work may wait
    // for a processor, which the wall clock counts too.
    qint64 longestCpu = 0;
    QString longestWhat; // the receiver's class and the event's type

private:
    int m_depth = 0;
};

