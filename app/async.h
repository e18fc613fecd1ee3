#pragma once

#include "api/api_exception.h"
#include "json.h"

#include <QCoroTask>
#include <QtGlobal>

#include <exception>

// Starts a task without waiting for it. A failed service call, or a reply that could not be
// read, ends the task quietly: the caller chose not to wait for its outcome. Anything else is
// a fault in the program: it is logged, and never let loose on the event loop, where it would
// end the till in the middle of a sale.
inline void spawn(QCoro::Task<> task)
{
    [](QCoro::Task<> running) -> QCoro::Task<> {
        try {
            co_await running;
        } catch (const ApiException &) {
        } catch (const json::FormatError &) {
        } catch (const std::exception &fault) {
            qCritical("a background task failed: %s", fault.what());
        } catch (...) {
            qCritical("a background task failed");
        }
    }(std::move(task));
}
