#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QMarginsF>
#include <QSizeF>
#include <QString>

#include <stdexcept>
#include <vector>

// A page as the printer is asked for it, in points. A height of 0 takes the document page's
// own height: a roll page is as tall as its content.
struct PageFormat
{
    QSizeF size;
    QMarginsF margins;
    bool operator==(const PageFormat &) const = default;
};

// A page in black and white, as a counter printer takes it: `height` rows of `width` dots, each
// row `width` / 8 bytes, the leftmost dot in the highest bit, 1 for black.
struct MonoPage
{
    int width = 0;
    int height = 0;
    QByteArray bits;
};

struct PrinterInfo
{
    QString name; // as shown and as kept in the settings
    QString id; // what the printing service knows it by
};

// The printer could not be listed or refused the document.
class PrintError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The computer's printers. The document is finished PDF; the service only feeds it to a printer.
class Printing
{
public:
    virtual ~Printing() = default;

    // The installed printers, in the system's order; throws PrintError when they cannot be listed.
    virtual QCoro::Task<std::vector<PrinterInfo>> printers() = 0;
    // One job, no dialog: true when the printer took it. Throws PrintError when it cannot.
    virtual QCoro::Task<bool> printDirect(
        PrinterInfo printer, QString job, PageFormat format, QByteArray pdf)
        = 0;
    // Through the system print dialog: true when printed, false when the user cancelled.
    virtual QCoro::Task<bool> printWithDialog(QString job, PageFormat format, QByteArray pdf) = 0;
    // The document's first page inside the format's margins, drawn `dots` wide in black and
    // white for a printer that takes pictures only. Throws PrintError when it cannot.
    virtual QCoro::Task<MonoPage> rasterise(QByteArray pdf, PageFormat format, int dots)
    {
        Q_UNUSED(pdf);
        Q_UNUSED(format);
        Q_UNUSED(dots);
        throw PrintError("pictures for counter printers are not drawn here");
        co_return MonoPage {};
    }
};
