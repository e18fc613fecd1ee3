#pragma once

#include <QColor>
#include <QWidget>

// A rounded block in one colour, optionally with a hairline border; the common ground of the
// kit's panels, cards, groups and notices.
class Surface : public QWidget
{
    Q_OBJECT
public:
    Surface(QColor fill, qreal radius, QColor border = Qt::transparent, QWidget *parent = nullptr);

    const QColor &fill() const { return m_fill; }
    qreal radius() const { return m_radius; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
    qreal m_radius;
    QColor m_border;
};
