#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

// A circular progress indicator of the given side; it turns only while shown.
class Spinner : public QWidget
{
    Q_OBJECT
public:
    explicit Spinner(QColor colour, int side, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QColor m_colour;
    QTimer m_tick;
    int m_angle = 0;
};
