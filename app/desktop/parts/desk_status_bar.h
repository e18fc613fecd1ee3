#pragma once

#include <QList>
#include <QPair>
#include <QWidget>

// The white bar at the bottom of the desktop layout: keyboard hints at the start side, cut off
// rather than wrapped when they do not fit, and trailing elements at the end side.
class DeskStatusBar : public QWidget
{
    Q_OBJECT
public:
    DeskStatusBar(const QList<QPair<QString, QString>> &hints,
        const QList<QWidget *> &trailing = {}, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
