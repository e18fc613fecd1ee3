#pragma once

#include <QList>
#include <QWidget>

// The white bar at the top of a desktop page: title and subtitle at the start side, actions
// and trailing elements at the end side.
class DeskPageBar : public QWidget
{
    Q_OBJECT
public:
    DeskPageBar(const QString &title, const QString &subtitle, const QList<QWidget *> &actions = {},
        const QList<QWidget *> &trailing = {}, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
