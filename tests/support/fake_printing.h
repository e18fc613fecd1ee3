#pragma once

#include "platform/printing.h"

#include <QByteArray>
#include <QString>

#include <vector>

// The computer's printers, kept in memory; every job handed over is written down.
class FakePrinting : public Printing
{
public:
    struct Job
    {
        QString printer; // empty: through the dialog
        QString name;
        PageFormat format;
        QByteArray pdf;
    };

    std::vector<PrinterInfo> installed;
    bool listingFails = false;
    bool firstJobRefused = false;
    bool dialogCancelled = false;
    std::vector<Job> jobs;

    QCoro::Task<std::vector<PrinterInfo>> printers() override
    {
        if (listingFails)
            throw PrintError("no print spooler");
        std::vector<PrinterInfo> all = installed; // a member given to co_return is moved from
        co_return all;
    }
    QCoro::Task<bool> printDirect(
        PrinterInfo printer, QString job, PageFormat format, QByteArray pdf) override
    {
        jobs.push_back({printer.name, job, format, pdf});
        co_return !(firstJobRefused && jobs.size() == 1);
    }
    QCoro::Task<bool> printWithDialog(QString job, PageFormat format, QByteArray pdf) override
    {
        jobs.push_back({{}, job, format, pdf});
        co_return !dialogCancelled;
    }
};
