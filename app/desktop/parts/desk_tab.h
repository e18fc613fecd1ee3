#pragma once

#include "ui/tappable.h"

// A pill-shaped tab: dark with white text when selected, white with grey text otherwise.
class DeskTab : public Tappable
{
    Q_OBJECT
public:
    DeskTab(const QString &label, bool selected, std::function<void()> onTap,
        QWidget *parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    QSize sizeHint() const override;

protected:
    Look look() const override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_selected;
};
