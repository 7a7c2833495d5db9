/*
 * Runs each completion callback through WorldAccess::Guard, either from the stored list on
 * completion or at once when added afterwards.
 */
#include "platform/engine/AsyncOperation.h"

#include "platform/engine/detail/WorldState.h"

namespace Engine
{
void AsyncOperation::OnCompleted(Callback callback)
{
    if (!callback)
    {
        return;
    }
    if (done_)
    {
        WorldAccess::Guard(nullptr, [&] { callback(*this); });
        return;
    }
    callbacks_.push_back(std::move(callback));
}

void AsyncOperation::Complete(bool succeeded)
{
    if (done_)
    {
        return;
    }
    done_ = true;
    succeeded_ = succeeded;
    progress_ = 1.0f;
    // The list is walked from a local, so nothing a callback does to this operation can disturb
    // the loop.
    auto callbacks = std::move(callbacks_);
    callbacks_.clear();
    for (auto& cb : callbacks)
    {
        WorldAccess::Guard(nullptr, [&] { cb(*this); });
    }
}

}  // namespace Engine
