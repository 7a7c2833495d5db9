/*
 * Filters console lines and turns the chosen ones into JSON messages for a sender component on the
 * same object. Awake makes the first collector the shared instance and subscribes it to the
 * console. Main-thread lines go straight to HandleLog, while lines from other threads wait in a
 * locked queue until Update. HandleLog filters and passes lines to SendLog, then calls the
 * registered callbacks. SendLog trims the stack, marks the text and builds the message in one
 * reused writer, so it refuses to run inside itself. The static senders skip the filter and the
 * callbacks.
 */
#include "foundation/LogCollector.h"

#include "foundation/ClientStats.h"
#include "platform/engine/Format.h"
#include "platform/engine/GameObject.h"

namespace Kv4
{
namespace
{
LogCollector* gInstance = nullptr;

// Held in a function-local static, so the source can be set before a collector exists and is built
// on first use.
std::function<std::string()>& UserIdSource()
{
    static std::function<std::string()> source;
    return source;
}

// Start of the mangled name of Engine::Console::Write; SendLog drops stack lines up to and
// including this one.
constexpr std::string_view kConsoleFrame = "_ZN6Engine7Console5Write";

// substr clamps to the length of s, so a line shorter than the prefix compares unequal instead of
// reading past its end.
bool StartsWith(std::string_view s, std::string_view prefix)
{
    return s.substr(0, prefix.size()) == prefix;
}

// Where a line naming a facade logging call (Kv4::Debug::Log...) begins; npos when none does.
std::size_t FindFacadeFrame(std::string_view stack)
{
    const std::size_t dotted = stack.find("Kv4.Debug:Log");
    // npos is the largest value, so std::min below picks whichever form was found, or the earlier
    // one when both are.
    std::size_t best = dotted;
    constexpr std::string_view mangled = "_ZN3Kv45Debug";
    for (std::size_t pos = stack.find(mangled); pos != std::string_view::npos;
         pos = stack.find(mangled, pos + 1))
    {
        // A mangled name puts its length before the method name, as in _ZN3Kv45Debug9LogErrorf, so
        // the digits are skipped before looking for Log.
        std::size_t i = pos + mangled.size();
        while (i < stack.size() && stack[i] >= '0' && stack[i] <= '9')
        {
            ++i;
        }
        if (stack.substr(i, 3) == "Log")
        {
            best = std::min(best, pos);
            // The search runs forward, so later mangled matches could only be further down the
            // stack.
            break;
        }
    }
    return best;
}

// Keeps what follows the line at `pos` when a line break follows it.
void CutAfterLine(std::string& stack, std::size_t pos)
{
    if (pos == std::string::npos)
    {
        return;
    }
    const std::size_t lf = stack.find('\n', pos);
    if (lf != std::string::npos)
    {
        // Removes the found line together with everything above it: "a\nfacade\nb" becomes "b". A
        // match on the last line leaves the stack whole, so it is not emptied.
        stack.erase(0, lf + 1);
    }
}

// Calls f with UTF-16 units decoded from UTF-8 until the text ends or f returns false. The length
// checks in the branches keep the reads of following bytes inside the text.
template <class F>
void ForEachUtf16Unit(std::string_view s, F&& f)
{
    for (std::size_t i = 0; i < s.size();)
    {
        const auto b = static_cast<unsigned char>(s[i]);
        std::uint32_t cp = b;
        std::size_t len = 1;
        if (b >= 0xF0 && i + 3 < s.size())
        {
            cp = ((b & 0x07u) << 18) | ((s[i + 1] & 0x3Fu) << 12) | ((s[i + 2] & 0x3Fu) << 6) |
                 (s[i + 3] & 0x3Fu);
            len = 4;
        }
        else if (b >= 0xE0 && i + 2 < s.size())
        {
            cp = ((b & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
            len = 3;
        }
        else if (b >= 0xC0 && i + 1 < s.size())
        {
            cp = ((b & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu);
            len = 2;
        }
        else if (b >= 0x80)
        {
            // A stray continuation byte, or a lead byte at the very end, becomes the replacement
            // character and advances by one byte.
            cp = 0xFFFD;
        }
        i += len;
        if (cp >= 0x10000)
        {
            // Beyond 16 bits a code point becomes a surrogate pair: U+1F600 leaves 0xF600, giving
            // 0xD83D and 0xDE00.
            cp -= 0x10000;
            if (!f(static_cast<std::uint16_t>(0xD800 + (cp >> 10))) ||
                !f(static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF))))
            {
                return;
            }
        }
        else if (!f(static_cast<std::uint16_t>(cp)))
        {
            return;
        }
    }
}
}  // namespace

LogCollector::~LogCollector() { Detach(); }

LogCollector* LogCollector::instance() { return gInstance; }

void LogCollector::SetUserIdSource(std::function<std::string()> source)
{
    UserIdSource() = std::move(source);
}

void LogCollector::SetClientStats(ClientStats* stats) { clientStats_ = stats; }

void LogCollector::Awake()
{
    // A second collector stays passive: it never subscribes, so its later Detach touches neither
    // the instance nor the console.
    if (gInstance != nullptr)
    {
        return;
    }
    gInstance = this;
    // Must be set before subscribing, because OnConsoleLine compares against it.
    mainThread_ = std::this_thread::get_id();
    FindSender();
    subscription_ =
        Engine::Console::Subscribe([this](const Engine::ConsoleLine& line) { OnConsoleLine(line); });
}

void LogCollector::OnDestroy() { Detach(); }

// Runs from both OnDestroy and the destructor, so it must be harmless the second time; the zeroed
// subscription ensures that.
void LogCollector::Detach()
{
    if (gInstance == this)
    {
        gInstance = nullptr;
    }
    if (subscription_ != 0)
    {
        Engine::Console::Unsubscribe(subscription_);
        subscription_ = 0;
    }
}

LogCollector::Sender* LogCollector::FindSender()
{
    // Searched again on later sends while nothing is found, so a sender added after Awake is still
    // picked up.
    if (sender_ == nullptr && gameObject() != nullptr)
    {
        sender_ = gameObject()->GetComponent<Sender>();
    }
    return sender_;
}

void LogCollector::OnConsoleLine(const Engine::ConsoleLine& line)
{
    if (std::this_thread::get_id() == mainThread_)
    {
        HandleLog(line.text, line.stack, line.level);
        return;
    }
    // Lines written on other threads are handled on the main thread's next frame.
    std::lock_guard lock(foreignMutex_);
    // Once the queue is full, new lines are dropped and the older ones kept, which bounds memory
    // when no frame drains it.
    if (foreignLines_.size() < kMaxQueuedForeignLines)
    {
        foreignLines_.push_back({line.text, line.stack, line.level});
    }
}

void LogCollector::Update()
{
    // A frame without lines from other threads builds no queue.
    std::unique_lock lock(foreignMutex_);
    if (foreignLines_.empty())
    {
        return;
    }
    std::deque<ForeignLine> lines;
    // The swap keeps the lock short. Handling runs unlocked, so other threads can go on queueing;
    // their new lines wait for the next frame.
    lines.swap(foreignLines_);
    lock.unlock();
    for (const ForeignLine& l : lines)
    {
        HandleLog(l.text, l.stack, l.level);
    }
}

void LogCollector::HandleLog(const std::string& log, const std::string& stack,
                             Engine::LogLevel level)
{
    // prevLog_ changes only when a line passes this filter. Error A, an untagged plain line, then
    // error A again therefore sends A once.
    if (log != prevLog_ && !StartsWith(log, RejectTag))
    {
        if (level != Engine::LogLevel::Log || StartsWith(log, InfoTag))
        {
            SendLog(level, log, stack);
            prevLog_ = log;
        }
    }
    // Iterates a copy so that a callback may add or remove callbacks. One removed during the loop
    // still gets this line. Callbacks also receive lines the filter above held back.
    const auto handlers = onLog_;
    for (const auto& [id, cb] : handlers)
    {
        cb(log, stack, level);
    }
}

void LogCollector::SendLog(Engine::LogLevel level, std::string text, std::string stack)
{
    // A line logged while a message is being built or sent would come back here and write into the
    // half-built json_, so it is dropped.
    if (inSendLog_)
    {
        return;
    }
    inSendLog_ = true;
    bool tpError = false;
    if (level != Engine::LogLevel::Log)
    {
        // The console's own lines go first, then the facade search runs on what is left, so that
        // the stack starts at the code that logged.
        CutAfterLine(stack, stack.find(kConsoleFrame));
        CutAfterLine(stack, FindFacadeFrame(stack));
        // The hash covers the first remaining stack line, so exceptions raised at the same place
        // share a code even when their texts differ. A stack without a line break gets no code.
        if (level == Engine::LogLevel::Exception && !text.empty() &&
            stack.find('\n') != std::string::npos)
        {
            text = Engine::Format("{0} (0x{1:X8})", text,
                                  LineHash(std::string_view(stack).substr(0, stack.find('\n'))));
        }
        else if (level == Engine::LogLevel::Error && !text.empty())
        {
            // The tag marks the game's own errors: it is stripped and tpError stays false. Any
            // other non-empty error text sets tpError.
            if (StartsWith(text, ErrorTag))
            {
                text.erase(0, ErrorTag.size());
            }
            else
            {
                tpError = true;
            }
        }
    }
    // Counted even when no sender is found, but not for lines dropped by the guard above.
    if (ClientStats* stats = clientStats_.get())
    {
        stats->RecordLog(level);
    }
    const std::string uid = UserIdSource() ? UserIdSource()() : std::string();
    json_.BeginObject()
        .Name("type")
        .Value(Engine::LogLevelName(level))
        .Name("text")
        .Value(Json::Escape(text))
        .Name("stack")
        .Value(Json::Escape(stack))
        .Name("uid")
        .Value(uid)
        .Name("tpError")
        .Value(tpError)
        .EndObject();
    if (Sender* sender = FindSender())
    {
        sender->SendLogMessage("kv4log", json_.ToString());
    }
    // Also resets the comma flags; otherwise the next message would begin with a comma.
    json_.Clear();
    inSendLog_ = false;
}

// Sent at plain level without needing the information tag. Repeats are sent too, since prevLog_ is
// neither checked nor changed here.
void LogCollector::SendLog(const std::string& text, const std::string& stack)
{
    if (gInstance != nullptr)
    {
        gInstance->SendLog(Engine::LogLevel::Log, text, stack);
    }
}

void LogCollector::SendError(const std::string& text, const std::string& stack)
{
    if (gInstance != nullptr)
    {
        gInstance->SendLog(Engine::LogLevel::Error, text, stack);
    }
}

void LogCollector::SendWarning(const std::string& text, const std::string& stack)
{
    if (gInstance != nullptr)
    {
        gInstance->SendLog(Engine::LogLevel::Warning, text, stack);
    }
}

std::uint64_t LogCollector::AddOnLog(OnLogCallback cb)
{
    // Handles start at 1, so a caller can use 0 for no registration.
    const std::uint64_t id = nextOnLog_++;
    auto next = onLog_;
    next.emplace_back(id, std::move(cb));
    onLog_ = std::move(next);
    return id;
}

void LogCollector::RemoveOnLog(std::uint64_t handle)
{
    auto next = onLog_;
    // An unknown handle matches nothing and leaves the list as it was.
    std::erase_if(next, [&](const auto& e) { return e.first == handle; });
    onLog_ = std::move(next);
}

std::uint32_t LogCollector::LineHash(std::string_view text)
{
    std::uint32_t first = 5381;
    std::uint32_t second = 5381;
    bool even = true;
    ForEachUtf16Unit(text,
                     [&](std::uint16_t unit)
                     {
                         // A zero unit ends the hash, so text after an embedded NUL does not
                         // count.
                         if (unit == 0)
                         {
                             return false;
                         }
                         if (even)
                         {
                             first = (first * 33u) ^ unit;
                         }
                         else
                         {
                             second = (second * 33u) ^ unit;
                         }
                         even = !even;
                         return true;
                     });
    // Unsigned arithmetic wraps modulo 2^32. For "a", first is (5381 * 33) ^ 97 = 177604 and
    // second stays 5381, giving 372029373; empty text gives 371857150.
    return first + second * 1566083941u;
}

}  // namespace Kv4
