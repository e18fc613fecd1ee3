#pragma once

#include <QAbstractButton>
#include <QColor>

#include <functional>

// A custom-drawn tap target: it fills its shape from look() and shades it while hovered or
// pressed. Without an action it is inert: no focus, no feedback, clicks fall through.
class Tappable : public QAbstractButton
{
    Q_OBJECT
public:
    explicit Tappable(std::function<void()> onTap, QWidget *parent = nullptr);

    bool hasAction() const { return bool(m_onTap); }

protected:
    struct Look
    {
        QColor fill = Qt::transparent;
        QColor border = Qt::transparent;
        qreal radius = 0;
    };
    virtual Look look() const { return {}; }
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void()> m_onTap;
};
