#pragma once

#include <QObject>

// The wheel never changes a drop-down, a spin box or a slider: a notch over one while
// scrolling a page must not move a cash box or a printer choice, and a drop-down clicked
// earlier keeps the focus, so focus is no sign that the cashier meant it. The wheel goes on to
// the page behind it instead. An open list scrolls as it always does (it is a window of its
// own). Installed once on the application.
class WheelGuard : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
