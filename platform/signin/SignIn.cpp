#include "platform/signin/SignIn.h"

#include <utility>
#include <vector>

#include "platform/engine/FrameSystems.h"

namespace SignIn
{
namespace
{
struct State
{
    LocalUser user;
    std::vector<std::function<void(bool)>> pending;
};

State& Get()
{
    static State state;
    static const int step = Engine::FrameSystems::Add(
        Engine::FramePhase::Input, 0,
        []
        {
            State& s = Get();
            std::vector<std::function<void(bool)>> answers;
            answers.swap(s.pending);
            for (auto& cb : answers)
            {
                if (cb)
                {
                    cb(!s.user.id.empty());
                }
            }
        },
        [] { Get() = State{}; });
    (void)step;
    return state;
}
}  // namespace

const LocalUser& Service::localUser()
{
    return Get().user;
}

void Service::SetLocalUser(LocalUser user)
{
    Get().user = std::move(user);
}

void Service::Authenticate(std::function<void(bool)> callback)
{
    Get().pending.push_back(std::move(callback));
}
}  // namespace SignIn
