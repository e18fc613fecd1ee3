#pragma once

#include <QWidget>

// The white bar at the bottom of a screen, with a soft shadow cast upwards.
class FooterBar : public QWidget
{
    Q_OBJECT
public:
    explicit FooterBar(QWidget *child, QWidget *parent = nullptr);
};
