/*
 * Holds messages in a mutex-guarded queue and hands each to a receiver found by object name once
 * its frame countdown runs out. SendMessage makes sure a frame step exists, and in the input phase
 * that step runs DeliverDueMessages, which takes the due messages out under the lock and delivers
 * them after releasing it.
 */
#include "platform/device/PluginMessages.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Console.h"
#include "platform/engine/FrameSystems.h"
#include "platform/engine/GameObject.h"

namespace Device::Plugin
{
namespace
{
struct Pending
{
    std::string object;
    std::string handler;
    std::string text;
    int frames = 1;
};

struct Queue
{
    std::mutex mutex;
    std::vector<Pending> messages;
};

Queue& Q()
{
    static Queue queue;
    return queue;
}

void Register()
{
    // The static initialiser runs once, so calling this for every message still adds a single
    // step.
    static const int id = Engine::FrameSystems::Add(
        Engine::FramePhase::Input, -100, [] { DeliverDueMessages(); },
        []
        {
            std::lock_guard lock(Q().mutex);
            Q().messages.clear();
        });
    (void)id;
}

void Deliver(const Pending& m)
{
    Engine::GameObject* object = Engine::GameObject::Find(m.object);
    std::vector<MessageReceiver*> receivers;
    if (object != nullptr)
    {
        // An object of the same name may sit below the first one found (the game's services
        // hang their parts under one object of that name).
        object->GetComponentsInChildren(receivers);
    }
    for (MessageReceiver* receiver : receivers)
    {
        const auto* component = dynamic_cast<const Engine::Component*>(receiver);
        // The search also returns receivers on children with other names, hence the name check. A
        // receiver that answers false lets the next one try.
        if (component != nullptr && component->gameObject()->name() == m.object &&
            receiver->OnPluginMessage(m.handler, m.text))
        {
            return;
        }
    }
    Engine::Console::Write(Engine::LogLevel::Warning,
                           "SendMessage " + m.handler + ": no receiver on object '" + m.object +
                               "'");
}
}  // namespace

void SendMessage(std::string objectName, std::string handler, std::string text, int framesLater)
{
    Register();
    std::lock_guard lock(Q().mutex);
    // A delay of zero or less becomes 1.
    Q().messages.push_back(
        {std::move(objectName), std::move(handler), std::move(text), std::max(1, framesLater)});
}

std::size_t PendingMessages()
{
    std::lock_guard lock(Q().mutex);
    return Q().messages.size();
}

void DeliverDueMessages()
{
    // Handlers run from this local list without the mutex, which is not recursive and which
    // SendMessage locks.
    std::vector<Pending> due;
    {
        std::lock_guard lock(Q().mutex);
        auto& all = Q().messages;
        for (Pending& m : all)
        {
            --m.frames;
        }
        // The stable partition keeps sending order: counts 1, 3, 1 become 0, 2, 0, so the first
        // and third go out in that order and the second stays.
        const auto split = std::stable_partition(all.begin(), all.end(),
                                                 [](const Pending& m) { return m.frames <= 0; });
        due.assign(std::make_move_iterator(all.begin()), std::make_move_iterator(split));
        all.erase(all.begin(), split);
    }
    // Handlers may queue new messages; those wait for a later frame.
    for (const Pending& m : due)
    {
        Deliver(m);
    }
}

}  // namespace Device::Plugin
