#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

// What the scanner's handler says about a code it was given.
struct ScanAnswer
{
    bool ok = false;
    QString text;
};

// The camera's acceptance filter. A one-dimensional code misreads now and then, so it counts only
// when the same value is read twice in a short time; a QR code carries its own check and counts at
// once. A code held in front of the camera is not taken again until it has been out of view.
class ScanConfirm
{
public:
    static constexpr std::chrono::milliseconds confirmWindow {1500};
    static constexpr std::chrono::milliseconds repeatWindow {2500};

    // The code when it is accepted now, else none. The time comes from the injectable clock.
    std::optional<QString> feed(const QString &code, bool isQr);

private:
    std::optional<QString> m_pending;
    QDateTime m_pendingAt;
    std::optional<QString> m_accepted;
    QDateTime m_acceptedAt;
};
