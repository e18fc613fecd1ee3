/*
 * Remembers the last code read and the last code accepted, with their times, so a linear code
 * needs a second read and an accepted code is not taken again while it stays in view.
 */
#include "scan_confirm.h"

#include "platform/clock.h"

std::optional<QString> ScanConfirm::feed(const QString &code, bool isQr)
{
    const QDateTime now = Clock::current().now();
    if (m_accepted == code && m_acceptedAt.msecsTo(now) < repeatWindow.count()) {
        m_acceptedAt = now; // still in view: the quiet time starts again
        return std::nullopt;
    }
    // A repeat read counts only within confirmWindow; every read becomes the new pending one.
    const bool ok
        = isQr || (m_pending == code && m_pendingAt.msecsTo(now) <= confirmWindow.count());
    m_pending = code;
    m_pendingAt = now;
    if (!ok)
        return std::nullopt;
    m_accepted = code;
    m_acceptedAt = now;
    m_pending.reset();
    return code;
}
