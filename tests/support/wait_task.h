/*
 * Drives a QCoro task to its end on the calling thread by wrapping it in a void coroutine that
 * catches whatever the task throws into an exception_ptr, then rethrows that after QCoro::waitFor
 * returns. For a task with a value, the wrapper parks the result in an optional that the caller
 * moves out once no fault was caught.
 */
#pragma once

#include <QCoroTask>

#include <exception>
#include <optional>

// QCoro 0.8's waitFor never returns when the task throws; this one rethrows instead.
template <typename T> T waitTask(QCoro::Task<T> task)
{
    std::exception_ptr fault;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor([](QCoro::Task<T> running, std::exception_ptr &out) -> QCoro::Task<> {
            try {
                co_await running;
            } catch (...) {
                out = std::current_exception();
            }
        }(std::move(task), fault));
        if (fault)
            std::rethrow_exception(fault);
    } else {
        std::optional<T> result;
        QCoro::waitFor([](QCoro::Task<T> running, std::exception_ptr &out,
                           std::optional<T> &value) -> QCoro::Task<> {
            try {
                value = co_await running;
            } catch (...) {
                out = std::current_exception();
            }
        }(std::move(task), fault, result));
        if (fault)
            std::rethrow_exception(fault);
        // The optional is filled whenever no fault was caught, because the wrapper only skips the
        // assignment when the co_await threw.
        return std::move(*result);
    }
}
