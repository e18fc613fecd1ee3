#pragma once

#include <QAbstractButton>
#include <QColor>

#include <functional>

class Spinner;

// The full-width filled action of a screen, 52 high. Without an action it is disabled. While
// busy it shows a white spinner instead of its label and takes no taps.
class MainButton : public QAbstractButton
{
    Q_OBJECT
public:
    MainButton(const QString &label, std::function<void()> onTap, QColor colour, const QString &key,
        QWidget *parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    std::function<void()> m_onTap;
    QColor m_colour;
    Spinner *m_spinner;
    bool m_busy = false;
};
