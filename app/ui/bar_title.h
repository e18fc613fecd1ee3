#pragma once

#include <QWidget>

class ElidedLabel;

// The title of a top bar, one line, with a one-line subtitle below it when there is one.
class BarTitle : public QWidget
{
    Q_OBJECT
public:
    BarTitle(const QString &title, const QString &subtitle = {}, bool large = false,
        QWidget *parent = nullptr);

    ElidedLabel *titleLabel() const { return m_title; }
    ElidedLabel *subtitleLabel() const { return m_subtitle; } // none without a subtitle

private:
    ElidedLabel *m_title;
    ElidedLabel *m_subtitle = nullptr;
};
