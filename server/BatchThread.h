#pragma once
// A thread that works through what is handed to it in the order it was handed, taking all
// that has gathered at once. It is woken only when it waits for work, so what comes while it
// works costs no wake-up. Its end works through what was handed before it.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace HoldoutServer
{
template <typename Item>
class BatchThread
{
public:
    using Work = std::function<void(std::vector<Item>& batch)>;

    // The name (at most 15 characters) is what profilers and `ps -L` show for the thread.
    explicit BatchThread(Work work, std::string name = {})
        : work_(std::move(work)), name_(std::move(name)), thread_([this] { Run(); })
    {
    }
    ~BatchThread()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        ready_.notify_one();
        thread_.join();
    }
    BatchThread(const BatchThread&) = delete;
    BatchThread& operator=(const BatchThread&) = delete;

    void Hand(Item item)
    {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(item));
            if (!waits_)
            {
                return;
            }
            waits_ = false;
        }
        ready_.notify_one();
    }

private:
    void Run()
    {
        if (!name_.empty())
        {
            pthread_setname_np(pthread_self(), name_.c_str());
        }
        std::vector<Item> batch;
        std::unique_lock lock(mutex_);
        for (;;)
        {
            while (queue_.empty() && !stopping_)
            {
                waits_ = true;
                ready_.wait(lock);
            }
            waits_ = false;
            if (queue_.empty())
            {
                return;
            }
            batch.swap(queue_);
            lock.unlock();
            work_(batch);
            batch.clear();
            lock.lock();
        }
    }

    const Work work_;
    const std::string name_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<Item> queue_;
    bool waits_ = false;
    bool stopping_ = false;
    std::thread thread_;  // last: it starts once the rest is made
};

}  // namespace HoldoutServer
