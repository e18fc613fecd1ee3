#pragma once

#include <QAbstractButton>

#include <functional>

// An on/off switch: a white thumb on a brand track when on, on soft grey when off. It shows the
// value it is given and reports a tap with the value asked for; without a callback it is disabled.
class ZvSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    ZvSwitch(bool on, std::function<void(bool)> onChange, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {44, 26}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
};
