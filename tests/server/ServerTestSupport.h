/*
 * Builds the frames a client sends, reads the JSON replies, and records what a transport or the
 * console reports. Settings give the salt, and the salt goes into each tagged frame, so client and
 * server must start from the same secret and version. Reply readers turn absent data into default
 * values or sentinels instead of failing. SessionKeys carries the secret from one handshake reply
 * into a later handshake that resumes the session. Both recorders collect under a mutex, so a test
 * thread can read while callbacks still arrive.
 */
#pragma once
// Client-side helpers for the server tests: frames signed as the game signs them, the shipped
// settings, and a thread-safe recorder of a transport's events.

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>
#include "HoldoutPaths.h"

#include "platform/engine/Console.h"
#include "platform/json/Json.h"
#include "server/Framing.h"
#include "server/ServerSettings.h"
#include "services/RequestTag.h"
#include "services/ServerConnection.h"

namespace ServerTest
{
using namespace std::chrono_literals;

// Goes into both the salt and the handshake's "ver" member. The handshake's "build" member is a
// literal of its own and does not follow a change made here.
inline constexpr const char* kClientVersion = "1.04.0021";

// Returns a fresh object by value, so a test may change ports or limits without affecting another
// test.
inline HoldoutServer::ServerSettings ShippedSettings()
{
    HoldoutServer::ServerSettings s;
    s.LoadFile(std::string(HOLDOUT_SOURCE_DIR) + "/assets/settings/server.ini");
    return s;
}

inline std::string SaltFor(const HoldoutServer::ServerSettings& s)
{
    // The order matters: version first, then secret. Swapped, the two give a different salt and so
    // different tags.
    return std::string(kClientVersion) + s.requestSecret;
}

// {"id":..,"index":..[,"noreply":true][,"payload":..]} followed by its tag unless no-reply.
inline std::string Request(const std::string& id, int index, const std::string& payloadJson,
                           const std::string& salt, bool noReply = false)
{
    // The id is serialized, so quotes in it are escaped; payloadJson is pasted in as it stands and
    // must already be JSON. For id "echo", index 2 and payload {"text":"a"} the body is
    // {"id":"echo","index":2,"payload":{"text":"a"}}.
    std::string frame =
        "{\"id\":" + Json::Serialize(Json::Value(id)) + ",\"index\":" + std::to_string(index);
    if (noReply)
    {
        frame += ",\"noreply\":true";
    }
    if (!payloadJson.empty())
    {
        frame += ",\"payload\":" + payloadJson;
    }
    frame += "}";
    // The tag covers the whole body including the closing brace, so nothing may be added to the
    // frame after this point.
    return noReply ? frame : frame + HoldoutServer::RequestTag(frame, salt);
}

// `extra` is spliced in between two members, so it must be empty or begin with a comma and not end
// with one, which is the form SessionKeys::Resume returns.
inline std::string Handshake(int index, const std::string& sid, const std::string& salt,
                             const std::string& extra = {})
{
    const std::string payload = "{\"sid\":" + Json::Serialize(Json::Value(sid)) +
                                ",\"gid\":\"wnxq\",\"build\":\"0021\",\"ver\":\"" + kClientVersion +
                                "\",\"env\":\"production\"" + extra +
                                ",\"connectcnt\":1,\"android\":1}";
    return Request("kv4session", index, payload, salt);
}

inline Json::Value ParseFrame(const std::string& text)
{
    // Text that does not parse gives a default value and no test failure here, so the caller must
    // check the members it relies on.
    auto v = Json::Parse(text);
    return v ? *v : Json::Value();
}

// The "_custom" object of a reply's payload.
inline Json::Value Custom(const std::string& reply)
{
    // The pointers below come from this local value, so the result is returned as a copy.
    const Json::Value v = ParseFrame(reply);
    const Json::Value* payload = v.Find("payload");
    const Json::Value* custom = payload != nullptr ? payload->Find("_custom") : nullptr;
    return custom != nullptr ? *custom : Json::Value();
}

inline std::string Str(const Json::Value& v, const char* key)
{
    const Json::Value* m = v.Find(key);
    return m != nullptr && m->GetString() != nullptr ? *m->GetString() : std::string("<none>");
}

// Gives -999 both for a missing member and for one without an integer value.
inline std::int64_t Int(const Json::Value& v, const char* key)
{
    const Json::Value* m = v.Find(key);
    return m != nullptr ? m->GetInt64().value_or(-999) : -999;
}

// What a client keeps of the sessions it was given, to prove itself when it resumes one.
class SessionKeys
{
public:
    // The handshake members that resume `sid`: a new resume number and its proof; none for a
    // session never given.
    std::string Resume(const std::string& sid)
    {
        auto it = keys_.find(sid);
        if (it == keys_.end())
        {
            return {};
        }
        // Incremented before use, so the first resume after Take sends 1 and the next sends 2. The
        // number counts as used even if the handshake is never sent, and the same number goes into
        // the member and the proof.
        const std::int64_t n = ++it->second.resumes;
        return ",\"rn\":" + std::to_string(n) + ",\"sproof\":\"" +
               Kv4::SessionProof(it->second.key, sid, n) + "\"";
    }
    // Keeps the secret a handshake reply hands out; the reply's session id.
    std::string Take(const std::string& reply)
    {
        const Json::Value custom = Custom(reply);
        const std::string sid = Str(custom, "sid");
        // Only a reply that carries a secret replaces the entry and starts its numbering again;
        // one without "skey" leaves the held key and count as they are.
        if (const std::string key = Str(custom, "skey"); key != "<none>")
        {
            keys_[sid] = {key, 0};
        }
        return sid;
    }

private:
    struct Held
    {
        std::string key;
        // The last resume number given out, not the next one.
        std::int64_t resumes = 0;
    };
    std::map<std::string, Held> keys_;
};

// Every event of a transport, in order; safe against events on other threads.
class Recorder
{
public:
    // The callbacks capture `this` and are not removed here, so the recorder must live as long as
    // the connection can raise events.
    explicit Recorder(Kv4::ServerConnection& c)
    {
        c.AddOnMessage([this](const std::string& m) { Add("message", m); });
        c.AddOnError([this](const std::string& e) { Add("error", e); });
        c.AddOnOpen([this] { Add("open", {}); });
        c.AddOnClose([this] { Add("close", {}); });
    }
    struct Event
    {
        std::string kind;
        std::string text;
    };
    // Returns a copy, so Messages and Count can walk the events without holding the lock.
    std::vector<Event> Events()
    {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::vector<std::string> Messages()
    {
        std::vector<std::string> out;
        for (const Event& e : Events())
        {
            if (e.kind == "message")
            {
                out.push_back(e.text);
            }
        }
        return out;
    }
    std::size_t Count(const std::string& kind)
    {
        std::size_t n = 0;
        for (const Event& e : Events())
        {
            n += e.kind == kind ? 1 : 0;
        }
        return n;
    }
    // The last message, or "" when none arrived.
    std::string Last()
    {
        const auto m = Messages();
        return m.empty() ? std::string() : m.back();
    }
    void Clear()
    {
        std::lock_guard lock(mutex_);
        events_.clear();
    }
    // Counts the messages held since the last Clear, not those since the call, so it returns at
    // once when enough are already there. False means the limit passed first.
    bool WaitForMessages(std::size_t n, std::chrono::milliseconds limit = 10s)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit,
                                 [&]
                                 {
                                     // Runs with the mutex held, so it reads events_ directly;
                                     // calling Messages here would lock the same non-recursive
                                     // mutex twice.
                                     std::size_t c = 0;
                                     for (const Event& e : events_)
                                     {
                                         c += e.kind == "message" ? 1 : 0;
                                     }
                                     return c >= n;
                                 });
    }

private:
    void Add(const char* kind, const std::string& text)
    {
        {
            std::lock_guard lock(mutex_);
            events_.push_back({kind, text});
        }
        // Notified after the lock is released, so a woken waiter can take the mutex straight away.
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
};

// Console lines from any thread (the WebSocket host logs on its I/O threads).
class LockedConsoleRecorder
{
public:
    LockedConsoleRecorder()
    {
        Engine::Console::SetQuiet(true);
        id_ = Engine::Console::Subscribe(
            [this](const Engine::ConsoleLine& l)
            {
                std::lock_guard lock(mutex_);
                lines_.push_back(l.text);
            });
    }
    ~LockedConsoleRecorder()
    {
        // Unsubscribed before the members go, because the callback writes to them. Quiet is then
        // set to false, not back to an earlier value.
        Engine::Console::Unsubscribe(id_);
        Engine::Console::SetQuiet(false);
    }
    bool Contains(const std::string& fragment)
    {
        std::lock_guard lock(mutex_);
        for (const std::string& l : lines_)
        {
            if (l.find(fragment) != std::string::npos)
            {
                return true;
            }
        }
        return false;
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
    Engine::Console::Subscription id_ = 0;
};

}  // namespace ServerTest
