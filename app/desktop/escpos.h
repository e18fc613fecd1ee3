#pragma once

#include "platform/printing.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <chrono>

// Counter printers that speak ESC/POS and have no driver of their own: the till sends them its
// pages as pictures, so that Persian comes out shaped, and the pulse that opens the drawer.
namespace escpos {

// How the till reaches the printer.
enum class Link {
    network, // a socket on host:port, 9100 by default
    cups, // a CUPS queue that passes bytes on as they are
    device, // a device file such as /dev/usb/lp0
};

struct Target
{
    Link link = Link::network;
    QString address; // the host, the queue's name or the device's path
    quint16 port = 9100;
};

// The page's picture is sent in bands of at most this many rows, one `GS v 0` each, so that no
// printer's buffer has to hold the whole receipt.
constexpr int bandRows = 128;

// The whole job for one page: reset, the picture in bands, a feed past the cutter and a cut.
QByteArray raster(const MonoPage &page);
// The pulse that opens a drawer on pin 2 or 5, on and off for the given milliseconds (in
// steps of 2 ms, 2 to 510).
QByteArray pulse(int pin, int onMs, int offMs);

// A printer that could not be reached, refused or stopped taking the job: `message` says so in
// Persian for the cashier.
class LinkError : public PrintError
{
public:
    explicit LinkError(QString message);
    QString message;
};

// Sends the bytes and completes once the printer (or the queue, or the device) took them all.
// Throws LinkError when it cannot be reached or takes nothing for `stall`.
QCoro::Task<> send(Target target, QByteArray bytes, QString job,
    std::chrono::milliseconds stall = std::chrono::seconds(8));

} // namespace escpos
