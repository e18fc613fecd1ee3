/*
 * Keeps one service per type in a function-local map, made on first use, with ownership shared
 * through shared_ptr<void>. The header's template helpers cast the stored pointer back to the
 * type.
 */
#include "registry.h"

#include <QDebug>

#include <map>

namespace platform {

namespace {

std::map<std::type_index, std::shared_ptr<void>> &services()
{
    static std::map<std::type_index, std::shared_ptr<void>> all;
    return all;
}

} // namespace

void registerGuarded(const char *service, const std::function<void()> &registration)
{
    try {
        registration();
    } catch (const std::exception &error) {
        qDebug().noquote() << "Failed to register" << service << "-" << error.what();
    } catch (...) {
        qDebug().noquote() << "Failed to register" << service << "- unknown error";
    }
}

void provideService(std::type_index type, std::shared_ptr<void> service)
{
    // Providing null removes the registration; providing again replaces the earlier service.
    if (service)
        services()[type] = std::move(service);
    else
        services().erase(type);
}

void *findService(std::type_index type)
{
    const auto it = services().find(type);
    return it == services().end() ? nullptr : it->second.get();
}

} // namespace platform
