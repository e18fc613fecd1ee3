#pragma once

#include "till_section.h"

#include <QWidget>

#include <functional>

// The navigation rail down the start side: the shop icon, one item per section, and the
// sign-out item at the bottom.
class DeskRail : public QWidget
{
    Q_OBJECT
public:
    DeskRail(TillSection current, std::function<void(TillSection)> onSection,
        std::function<void()> onSignOut, int heldCount, bool invoicesOffered,
        QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
