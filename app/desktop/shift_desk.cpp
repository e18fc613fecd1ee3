#include "shift_desk.h"

#include "api/api_client.h"

#include <QPointer>

#include <exception>
#include <memory>

DrawerShift DrawerShift::fromJson(const json::Json &object)
{
    // Members read only for their type: a shift with a wrong one is not trusted at all.
    json::optText(object, "opened_at");
    json::optReal(object, "sales_count");
    json::optText(object, "closed_at");

    DrawerShift shift;
    shift.openingCashRial = json::integer(object, "opening_cash_rial");
    shift.cashSalesRial = json::integer(object, "cash_sales_rial");
    shift.expectedCashRial = json::integer(object, "expected_cash_rial");
    shift.voidedCount = json::integer(object, "voided_count");
    shift.differenceRial = json::optInteger(object, "difference_rial");
    shift.id = json::requiredInteger(object, "id");
    shift.countedCashRial = json::optInteger(object, "counted_cash_rial");
    return shift;
}

ShiftDesk::ShiftDesk(ApiClient &api, QObject *parent)
    : QObject(parent)
    , m_api(api)
{
}

QCoro::Task<> ShiftDesk::refresh()
{
    QPointer<ShiftDesk> self(this);
    json::Json reply;
    try {
        reply = co_await m_api.get(QStringLiteral("/pos/shift"));
    } catch (const ApiException &error) {
        if (!self)
            co_return;
        if (error.status == 404)
            m_served = false;
        _tell();
        co_return;
    }
    if (!self)
        co_return;
    m_served = true;
    m_required = json::flag(reply, "required");
    const json::Json *data = json::member(reply, "data");
    m_current
        = data && data->is_object() ? std::optional(DrawerShift::fromJson(*data)) : std::nullopt;
    const json::Json *last = json::member(reply, "last_closed");
    m_lastClosed
        = last && last->is_object() ? std::optional(DrawerShift::fromJson(*last)) : std::nullopt;
    _tell();
}

QCoro::Task<std::optional<QString>> ShiftDesk::openWith(qint64 openingCashRial)
{
    json::Json body = {{"opening_cash_rial", openingCashRial}};
    std::function<QCoro::Task<>()> job = [this, body = std::move(body)]() -> QCoro::Task<> {
        QPointer<ShiftDesk> self(this);
        const json::Json reply = co_await m_api.post(QStringLiteral("/pos/shift/open"), body);
        const DrawerShift opened = DrawerShift::fromJson(json::object(reply, "data"));
        if (self)
            m_current = opened;
    };
    // Opened after all when the service now keeps an open shift with this float.
    std::function<bool()> done = [this, openingCashRial] {
        return m_current && m_current->openingCashRial == openingCashRial;
    };
    co_return co_await _act(std::move(job), std::move(done));
}

QCoro::Task<ShiftDesk::Closing> ShiftDesk::closeWith(qint64 countedCashRial)
{
    auto closed = std::make_shared<std::optional<DrawerShift>>();
    auto elsewhere = std::make_shared<bool>(false);
    json::Json body = {{"counted_cash_rial", countedCashRial}};
    // Named, not a temporary inside the co_await: GCC 12 mishandles such temporaries.
    std::function<QCoro::Task<>()> job = [this, body = std::move(body), closed]() -> QCoro::Task<> {
        QPointer<ShiftDesk> self(this);
        const json::Json reply = co_await m_api.post(QStringLiteral("/pos/shift/close"), body);
        *closed = DrawerShift::fromJson(json::object(reply, "data"));
        if (self)
            m_current.reset();
    };
    // Closed after all when the service now keeps no open shift. Whose close it was, the shift
    // it closed last tells: ours holds our count. One of another till's is its close, with its
    // own count, never ours. (Another till that counted the very same rials closed it with our
    // figures, so they are told right either way.)
    const std::optional<DrawerShift> before = m_current;
    std::function<bool()> done = [this, before, closed, elsewhere, countedCashRial] {
        if (m_current || !before)
            return false;
        if (m_lastClosed && m_lastClosed->id == before->id
            && m_lastClosed->countedCashRial == countedCashRial) {
            *closed = m_lastClosed;
            return true;
        }
        *elsewhere = true;
        if (m_lastClosed && m_lastClosed->id == before->id)
            *closed = m_lastClosed;
        return true;
    };
    const std::optional<QString> message = co_await _act(std::move(job), std::move(done));
    co_return Closing {*closed, message, *elsewhere};
}

QCoro::Task<std::optional<QString>> ShiftDesk::mayClose()
{
    if (!m_closeCheck)
        co_return std::nullopt;
    const CloseCheck check = m_closeCheck;
    co_return co_await check();
}

QCoro::Task<std::optional<QString>> ShiftDesk::_act(
    std::function<QCoro::Task<>()> job, std::function<bool()> done)
{
    if (m_busy)
        co_return std::nullopt; // one request at a time; this one is dropped
    QPointer<ShiftDesk> self(this);
    m_busy = true;
    _tell();

    std::optional<ApiException> refused;
    std::exception_ptr failure;
    try {
        co_await job();
    } catch (const ApiException &error) {
        refused = error;
    } catch (...) {
        failure = std::current_exception();
    }
    // A 409, no answer or a gateway's error may hide work that was done: the network stack
    // sends a POST again by itself when a kept-alive connection closes, and the second one
    // meets the first one's shift. The shift as the service keeps it now tells.
    const bool unsure
        = refused && (refused->status == 409 || refused->status == 0 || refused->status >= 500);
    if (unsure && self) {
        try {
            co_await refresh();
        } catch (...) {
            failure = std::current_exception();
        }
        if (self && !failure && done())
            refused.reset();
    }
    if (self) {
        m_busy = false;
        _tell();
    }
    if (failure)
        std::rethrow_exception(failure);
    if (refused)
        co_return refused->message;
    co_return std::nullopt;
}

void ShiftDesk::dispose()
{
    m_released = true;
}

void ShiftDesk::_tell()
{
    if (!m_released)
        Q_EMIT changed();
}
