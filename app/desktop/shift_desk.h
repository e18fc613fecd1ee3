#pragma once

#include "json.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class ApiClient;

// A drawer shift as the service keeps it. Immutable.
struct DrawerShift
{
    qint64 openingCashRial = 0;
    qint64 cashSalesRial = 0;
    qint64 expectedCashRial = 0;
    qint64 voidedCount = 0;
    std::optional<qint64> differenceRial; // reported once the shift is closed
    qint64 id = 0;
    std::optional<qint64> countedCashRial; // once closed

    static DrawerShift fromJson(const json::Json &object);
};

// The till's client of the service's drawer shift. It calls the ApiClient directly, so a
// rejected sign-in here is a message, not a sign-out. A service that answers 404 keeps no
// shifts: the till then keeps the shift alone (`served` false).
// Notifies `changed` after every change, until disposed.
class ShiftDesk : public QObject
{
    Q_OBJECT
public:
    struct Closing
    {
        std::optional<DrawerShift> closed; // none when not closed
        std::optional<QString> message; // the service's refusal
        // Closed, but not by this till: `closed` is that close's, when the service told it.
        bool elsewhere = false;
    };
    // Asked before a shift is closed: why it may not be closed yet, or none.
    using CloseCheck = std::function<QCoro::Task<std::optional<QString>>()>;

    explicit ShiftDesk(ApiClient &api, QObject *parent = nullptr);

    bool served() const { return m_served; }
    bool required() const { return m_required; }
    const std::optional<DrawerShift> &current() const { return m_current; }
    bool busy() const { return m_busy; }

    // Reloads the shift state; a service error changes nothing (a 404 means no shifts kept).
    QCoro::Task<> refresh();
    // The service's message when it refused; none when opened, or when another request ran.
    QCoro::Task<std::optional<QString>> openWith(qint64 openingCashRial);
    QCoro::Task<Closing> closeWith(qint64 countedCashRial);
    // After this nothing is notified; replies still update the object.
    void dispose();
    void setCloseCheck(CloseCheck check) { m_closeCheck = std::move(check); }
    // Why the shift may not be closed now (sales of it still wait), or none.
    QCoro::Task<std::optional<QString>> mayClose();
    // The shift the service closed last, as the last refresh read it.
    const std::optional<DrawerShift> &lastClosed() const { return m_lastClosed; }

Q_SIGNALS:
    void changed();

private:
    // Runs one request; after an answer that leaves its outcome unsure, `done` tells from the
    // reloaded shift whether the work was done all the same.
    QCoro::Task<std::optional<QString>> _act(
        std::function<QCoro::Task<>()> job, std::function<bool()> done);
    void _tell();

    ApiClient &m_api;
    bool m_served = false;
    bool m_required = false;
    std::optional<DrawerShift> m_current;
    bool m_busy = false;
    bool m_released = false;
    CloseCheck m_closeCheck;
    std::optional<DrawerShift> m_lastClosed;
};
