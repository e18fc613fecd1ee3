#pragma once

#include "ui/tappable.h"

// One tile of the rail: an icon over its label, filled in brand green when selected, with an
// amber count at the top of its end side when the count is above zero.
class _RailItem : public Tappable
{
    Q_OBJECT
public:
    _RailItem(const QString &icon, const QString &label, bool selected, std::function<void()> onTap,
        int badge = 0, QWidget *parent = nullptr);

    bool isSelected() const { return m_selected; }
    int badge() const { return m_badge; }
    QString badgeText() const; // Persian digits; empty without a count

    QSize sizeHint() const override { return {60, 58}; }

protected:
    Look look() const override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    QString m_label;
    bool m_selected;
    int m_badge;
};
