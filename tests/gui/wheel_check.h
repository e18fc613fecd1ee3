#pragma once

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

// One notch of the wheel over the middle of a widget, as the window system gives it (a wheel
// event that is merely sent never reaches the widget's parents); true when taken.
inline bool wheelNotch(QWidget *widget, int delta = -120)
{
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(widget, &wheel);
    return wheel.isAccepted();
}

// Turns the wheel both ways over every drop-down, spin box and slider shown under `root`, each
// with the keyboard focus as a clicked one keeps it, and names the first whose value moved.
// `count` says how many were tried, so that a screen that lost its choices is noticed too.
inline QString wheelMovedAChoice(QWidget *root, int *count = nullptr)
{
    int tried = 0;
    const auto value = [](QWidget *widget) -> QString {
        if (auto *box = qobject_cast<QComboBox *>(widget))
            return QString::number(box->currentIndex());
        if (auto *spin = qobject_cast<QAbstractSpinBox *>(widget))
            return spin->text();
        return QString::number(static_cast<QAbstractSlider *>(widget)->value());
    };
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        const bool chooser = qobject_cast<QComboBox *>(widget)
            || qobject_cast<QAbstractSpinBox *>(widget)
            || (qobject_cast<QAbstractSlider *>(widget) && !qobject_cast<QScrollBar *>(widget));
        if (!chooser || !widget->isVisible() || !widget->isEnabled())
            continue;
        ++tried;
        for (QWidget *up = widget->parentWidget(); up; up = up->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(up))
                area->ensureWidgetVisible(widget); // under the pointer, whatever scrolled
        widget->setFocus(Qt::MouseFocusReason);
        const QString before = value(widget);
        for (int delta : {-120, 120, -120}) {
            wheelNotch(widget, delta);
            if (value(widget) != before)
                return widget->objectName().isEmpty()
                    ? QString::fromLatin1(widget->metaObject()->className())
                    : widget->objectName();
        }
    }
    if (count)
        *count = tried;
    return {};
}
