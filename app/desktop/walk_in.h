#pragma once

#include "api/pos_models.h"

#include <optional>

// The walk-in customer as the till names it: the setup's guest, or a fixed name while there is
// no setup (or the setup leaves the guest unnamed).
inline QString walkInName(const std::optional<PosSetup> &setup)
{
    if (setup && !setup->guest.name.trimmed().isEmpty())
        return setup->guest.name;
    return QStringLiteral("مشتری متفرقه");
}
