#pragma once

#include "tappable.h"
#include "tone.h"

// A large icon tile over a centred label, tapped as one; inert without an action.
class Shortcut : public Tappable
{
    Q_OBJECT
public:
    Shortcut(const QString &icon, const QString &label, std::function<void()> onTap, Tone tone,
        bool filled = false, QWidget *parent = nullptr);

protected:
    Look look() const override { return {Qt::transparent, Qt::transparent, 16}; }
};
