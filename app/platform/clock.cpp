/*
 * Falls back to one function-local system clock when none is registered.
 */
#include "clock.h"

#include "registry.h"

const Clock &Clock::current()
{
    static const SystemClock system;
    const Clock *registered = platform::find<Clock>();
    return registered ? *registered : system;
}
