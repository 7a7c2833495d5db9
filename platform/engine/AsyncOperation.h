#pragma once
// A piece of work (scene load or unload, asset load) that completes on the main thread on a
// later frame. Routines can wait on it; callbacks can be attached.

#include <functional>
#include <memory>
#include <vector>

namespace Engine
{
class AsyncOperation
{
public:
    using Callback = std::function<void(AsyncOperation&)>;

    virtual ~AsyncOperation() = default;

    bool isDone() const { return done_; }
    // 0 until done, then 1.
    float progress() const { return done_ ? 1.0f : progress_; }
    // Whether the work did what was asked (a load of an unknown scene completes unsucceeded).
    bool succeeded() const { return succeeded_; }

    // Called once when the operation completes; at once when it already has.
    void OnCompleted(Callback callback);

    // Engine side: marks the operation done and runs its callbacks. Idempotent.
    void Complete(bool succeeded);
    void SetProgress(float p) { progress_ = p; }

private:
    bool done_ = false;
    bool succeeded_ = false;
    float progress_ = 0.0f;
    std::vector<Callback> callbacks_;
};

using AsyncOperationPtr = std::shared_ptr<AsyncOperation>;

}  // namespace Engine
