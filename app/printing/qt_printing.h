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

private:
    static QCoro::Task<bool> _print(QPrinter &printer, PageFormat format, QByteArray pdf);
};
