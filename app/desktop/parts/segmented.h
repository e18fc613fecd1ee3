#pragma once

#include <QList>
#include <QPair>
#include <QVariant>
#include <QWidget>

#include <functional>

// A light-grey tray of tappable labels; the selected one sits on white in brand green.
class Segmented : public QWidget
{
    Q_OBJECT
public:
    using Segment = QPair<QVariant, QString>; // value, label

    Segmented(const QList<Segment> &segments, const QVariant &selected,
        std::function<void(QVariant)> onSelect, bool fill = false, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
