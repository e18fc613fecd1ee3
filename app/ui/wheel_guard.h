#pragma once

#include <QObject>

// The wheel changes a drop-down, a spin box or a slider only while it has the keyboard focus:
// a notch over one while scrolling a page must not move a cash box or a printer choice. Over an
// unfocused one the wheel goes on to the page behind it. Installed once on the application.
class WheelGuard : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
