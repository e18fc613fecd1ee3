#pragma once

#include <QWidget>

#include <optional>

// The dark block of the amount to pay: its label and note, then the amount with its unit
// shrinking to fit, or a message in its place.
class AmountDisplay : public QWidget
{
    Q_OBJECT
public:
    struct Content
    {
        QString label;
        QString note;
        std::optional<QString> amount;
        std::optional<QString> unit;
        QString message;
        QString amountKey;
    };

    explicit AmountDisplay(const Content &content, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
