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

    // The choice that arrows move through a list and Enter takes: drawn as plainly as a press,
    // with the brand's outline, whether or not the keyboard focus is on it.
    bool isChosen() const { return m_chosen; }
    void setChosen(bool chosen);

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
    bool m_chosen = false;
};
