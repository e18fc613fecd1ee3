#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>

// Platform services, one implementation each, registered at start; tests register fakes
// through the same calls.
namespace platform {

class PlatformUnavailable : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Runs one registration; a failure writes one debug line naming the service, and start-up goes on.
void registerGuarded(const char *service, const std::function<void()> &registration);

void provideService(std::type_index type, std::shared_ptr<void> service);
void *findService(std::type_index type);

template <typename Service> void provide(std::shared_ptr<Service> service)
{
    provideService(typeid(Service), std::move(service));
}

template <typename Service> Service *find()
{
    return static_cast<Service *>(findService(typeid(Service)));
}

// The registered service, or PlatformUnavailable naming it.
template <typename Service> Service &require(const char *name)
{
    if (Service *service = find<Service>())
        return *service;
    throw PlatformUnavailable(std::string(name) + " is not available");
}

} // namespace platform
