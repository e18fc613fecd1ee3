#pragma once

#include "platform/printing.h"

class QPrinter;

// Printing through Qt PrintSupport. The PDF's pages are drawn as pictures at the printer's own
// resolution, which every printer driver takes, thermal roll printers included.
class QtPrinting : public Printing
{
public:
    QCoro::Task<std::vector<PrinterInfo>> printers() override;
    QCoro::Task<bool> printDirect(
        PrinterInfo printer, QString job, PageFormat format, QByteArray pdf) override;
    QCoro::Task<bool> printWithDialog(QString job, PageFormat format, QByteArray pdf) override;
    QCoro::Task<MonoPage> rasterise(QByteArray pdf, PageFormat format, int dots) override;

    // Grey below this (0 black, 255 white) prints black. A little past the middle: the thin
    // joins and dots of Persian letters come out whole instead of broken.
    static constexpr int inkBelow = 160;

    // Draws the document on a printer already chosen and set up; throws PrintError when the
    // printer does not take it.
    static QCoro::Task<bool> printOn(QPrinter &printer, PageFormat format, QByteArray pdf);
};
