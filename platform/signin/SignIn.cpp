/*
 * Keeps one local user for the whole program, created on first access, and registers a
 * frame-system callback that puts back a default-constructed user.
 */
#include "platform/signin/SignIn.h"

#include <utility>

#include "platform/engine/FrameSystems.h"

namespace SignIn
{
namespace
{
LocalUser& User()
{
    static LocalUser user;
    static const int reset =
        Engine::FrameSystems::Add(Engine::FramePhase::Input, 0, {}, [] { user = LocalUser{}; });
    (void)reset;
    return user;
}
}  // namespace

const LocalUser& Service::localUser()
{
    return User();
}

void Service::SetLocalUser(LocalUser user)
{
    User() = std::move(user);
}
}  // namespace SignIn
