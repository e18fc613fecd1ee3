/*
 * Builds ESC/POS byte jobs for a page picture and a drawer pulse, and delivers bytes over one of
 * three links. send checks that an address is set, then dispatches on the link: a TCP socket, the
 * lp command for a CUPS queue, or a device file written on a worker thread. The socket and queue
 * senders are coroutines that look at their link every few milliseconds. The device sender waits
 * in poll on its worker. Each gives up with LinkError, carrying a message for the cashier, when
 * the link cannot be reached, refuses or makes no progress for the stall time.
 */
#include "escpos.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QtConcurrent>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

#include <algorithm>

using namespace std::chrono_literals;

namespace escpos {

namespace {

constexpr char esc = 0x1b;
constexpr char gs = 0x1d;
// How often a send looks at its link: often enough that a finished job is not kept waiting.
constexpr auto look = 20ms;

constexpr QChar leftToRight(0x2066); // a host or a path inside a Persian sentence
constexpr QChar popIsolate(0x2069);

std::chrono::milliseconds waited(const QElapsedTimer &timer)
{
    return std::chrono::milliseconds(timer.elapsed());
}

QString isolated(const QString &latin)
{
    return leftToRight + latin + popIsolate;
}

// Little-endian, low byte first: 300 is written as 0x2c then 0x01.
void putWord(QByteArray &bytes, int value)
{
    bytes.append(char(value & 0xff));
    bytes.append(char((value >> 8) & 0xff));
}

QString stalled()
{
    return QStringLiteral("چاپگر رسید کار را نگرفت؛ شاید کاغذ تمام شده یا درش باز است.");
}

QCoro::Task<> sendToSocket(Target target, QByteArray bytes, std::chrono::milliseconds stall)
{
    const QString where
        = isolated(target.address + QLatin1Char(':') + QString::number(target.port));
    QTcpSocket socket;
    bool failed = false;
    // The loops below read this flag and the socket's state instead of waiting on signals.
    QObject::connect(
        &socket, &QAbstractSocket::errorOccurred, &socket, [&failed] { failed = true; });
    socket.connectToHost(target.address, target.port);
    QElapsedTimer quiet;
    quiet.start();
    // Connecting gives up on an error, on a drop back to unconnected, or when no connection comes
    // within stall.
    while (socket.state() != QAbstractSocket::ConnectedState) {
        if (failed || socket.state() == QAbstractSocket::UnconnectedState
            || waited(quiet) > stall) {
            socket.abort();
            throw LinkError(QStringLiteral("چاپگر رسید در %1 جواب نداد. روشن بودن و نشانی آن را "
                                           "بررسی کنید.")
                                .arg(where));
        }
        co_await QCoro::sleepFor(look);
    }
    // A small send buffer keeps most of the job with the till, so that a printer that stops
    // taking bytes is noticed instead of the system quietly holding the receipt.
    socket.setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 8192);
    socket.write(bytes);
    qint64 left = socket.bytesToWrite();
    quiet.restart();
    // The stall timer restarts each time the unsent count drops, so a slow printer that keeps
    // taking data is never cut off. Only a full stall with no progress fails.
    while (left > 0) {
        co_await QCoro::sleepFor(look);
        if (failed || socket.state() != QAbstractSocket::ConnectedState) {
            socket.abort();
            throw LinkError(QStringLiteral("چاپگر رسید وسط کار اتصال را بست؛ رسید کامل چاپ نشد."));
        }
        const qint64 now = socket.bytesToWrite();
        if (now < left) {
            left = now;
            quiet.restart();
        } else if (waited(quiet) > stall) {
            socket.abort();
            throw LinkError(stalled());
        }
    }
    socket.disconnectFromHost();
    quiet.restart();
    // The disconnect gets up to stall to finish. The socket is then aborted without an error,
    // since every byte has already left it.
    while (socket.state() != QAbstractSocket::UnconnectedState && waited(quiet) < stall)
        co_await QCoro::sleepFor(look);
    socket.abort();
}

QCoro::Task<> sendToQueue(
    Target target, QByteArray bytes, QString job, std::chrono::milliseconds stall)
{
    const QString refused
        = QStringLiteral("صف چاپ «%1» کار را نپذیرفت.").arg(isolated(target.address));
    QProcess lp;
    lp.start(QStringLiteral("lp"),
        {QStringLiteral("-d"), target.address, QStringLiteral("-o"), QStringLiteral("raw"),
            QStringLiteral("-t"), job});
    QElapsedTimer quiet;
    quiet.start();
    // This timer is not restarted, so stall bounds starting lp and the whole job together, not
    // each step on its own.
    while (lp.state() == QProcess::Starting && waited(quiet) < stall)
        co_await QCoro::sleepFor(look);
    if (lp.state() != QProcess::Running)
        throw LinkError(refused);
    lp.write(bytes);
    // Closing the write channel ends lp's input, so it can finish the job and exit.
    lp.closeWriteChannel();
    while (lp.state() != QProcess::NotRunning) {
        if (waited(quiet) > stall) {
            lp.kill();
            lp.waitForFinished(1000);
            throw LinkError(stalled());
        }
        co_await QCoro::sleepFor(look);
    }
    // A crash or a nonzero exit code counts as the queue refusing the job.
    if (lp.exitStatus() != QProcess::NormalExit || lp.exitCode() != 0)
        throw LinkError(refused);
}

// On a worker: a device that stops taking bytes blocks whoever writes to it.
QCoro::Task<> sendToDevice(Target target, QByteArray bytes, std::chrono::milliseconds stall)
{
    const QString path = target.address;
    // Returns 0 when every byte was written, 1 when the device would not open or a write failed,
    // and 2 when poll found no room within stall.
    const auto write = [path, bytes, stall]() -> int {
#ifdef Q_OS_UNIX
        // Opened non-blocking so that poll, not write, does the waiting, each time for at most
        // stall.
        const int fd = ::open(QFile::encodeName(path).constData(),
            O_WRONLY | O_NONBLOCK | O_NOCTTY | O_APPEND | O_CLOEXEC);
        if (fd < 0)
            return 1;
        qsizetype at = 0;
        int result = 0;
        while (at < bytes.size()) {
            pollfd ready {fd, POLLOUT, 0};
            const int polled = ::poll(&ready, 1, int(stall.count()));
            if (polled == 0) {
                result = 2;
                break;
            }
            // An interrupted poll or write is retried, and EAGAIN after poll means there is no
            // room yet.
            if (polled < 0 && errno == EINTR)
                continue;
            const ssize_t written
                = polled < 0 ? -1 : ::write(fd, bytes.constData() + at, size_t(bytes.size() - at));
            if (written < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (written <= 0) {
                result = 1;
                break;
            }
            // A short write advances the offset, and the loop goes on until every byte is out.
            at += written;
        }
        ::close(fd);
        return result;
#else
        QFile device(path);
        if (!device.open(QIODevice::WriteOnly | QIODevice::Append))
            return 1;
        // Outside Unix the whole job is written and flushed at once; a short write or a failed
        // flush counts as failure.
        return device.write(bytes) == bytes.size() && device.flush() ? 0 : 1;
#endif
    };
    const int result = co_await QtConcurrent::run(write);
    if (result == 2)
        throw LinkError(stalled());
    if (result != 0)
        throw LinkError(QStringLiteral("دستگاه %1 باز نشد یا کار را نگرفت.").arg(isolated(path)));
}

} // namespace

LinkError::LinkError(QString text)
    : PrintError(text.toStdString())
    , message(std::move(text))
{
}

QByteArray raster(const MonoPage &page)
{
    // One bit per dot, so a page 576 dots wide gives 72 bytes a row; the width is taken to be a
    // multiple of 8.
    const int stride = page.width / 8;
    QByteArray bytes;
    // Room for the bits, eight header bytes per band, and the reset, feed and cut around them.
    bytes.reserve(page.bits.size() + page.height / bandRows * 8 + 32);
    bytes.append(esc).append('@'); // reset: no mode left over from another program
    for (int top = 0; top < page.height; top += bandRows) {
        // The last band holds what is left: a 300-row page goes out as bands of 128, 128 and 44
        // rows.
        const int rows = std::min(bandRows, page.height - top);
        bytes.append(gs).append('v').append('0').append('\0');
        putWord(bytes, stride);
        putWord(bytes, rows);
        bytes.append(page.bits.constData() + qsizetype(top) * stride, qsizetype(rows) * stride);
    }
    bytes.append(esc).append('d').append(char(4)); // past the cutter
    bytes.append(gs).append('V').append(char(1)); // partial cut: the receipt stays in reach
    return bytes;
}

QByteArray pulse(int pin, int onMs, int offMs)
{
    // Each step is 2 ms, clamped to 1..255: 100 ms gives 50 steps, 0 ms still gives 1, and 600 ms
    // is cut to 255.
    const auto steps = [](int ms) { return char(std::clamp(ms / 2, 1, 255)); };
    QByteArray bytes;
    // Pin 5 selects 1; any other pin, 2 included, selects 0.
    bytes.append(esc).append('p').append(char(pin == 5 ? 1 : 0));
    bytes.append(steps(onMs)).append(steps(offMs));
    return bytes;
}

QCoro::Task<> send(Target target, QByteArray bytes, QString job, std::chrono::milliseconds stall)
{
    // A blank address fails before any link is tried.
    if (target.address.trimmed().isEmpty())
        throw LinkError(QStringLiteral("نشانی چاپگر رسید در تنظیمات صندوق نیامده است."));
    switch (target.link) {
    case Link::network:
        co_await sendToSocket(std::move(target), std::move(bytes), stall);
        break;
    case Link::cups:
        co_await sendToQueue(std::move(target), std::move(bytes), std::move(job), stall);
        break;
    case Link::device:
        co_await sendToDevice(std::move(target), std::move(bytes), stall);
        break;
    }
}

} // namespace escpos
