#pragma once

#include "api/api_exception.h"
#include "json.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QTimer>

#include <exception>

// Starts a task without waiting for it. A failed service call, or a reply that could not be
// read, ends the task quietly: the caller chose not to wait for its outcome. Anything else is
// a fault in the program and is rethrown on the event loop rather than swallowed.
inline void spawn(QCoro::Task<> task)
{
    [](QCoro::Task<> running) -> QCoro::Task<> {
        try {
            co_await running;
        } catch (const ApiException &) {
        } catch (const json::FormatError &) {
        } catch (...) {
            QTimer::singleShot(
                0, qApp, [fault = std::current_exception()] { std::rethrow_exception(fault); });
        }
    }(std::move(task));
}
