#pragma once

#include "desktop/receipt_data.h"

#include <QWidget>

// The on-screen image of a printed receipt, on white, of the given width.
class ReceiptPaper : public QWidget
{
    Q_OBJECT
public:
    ReceiptPaper(const ReceiptData &data, const QString &unit, const QString &footer, int width,
        QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
