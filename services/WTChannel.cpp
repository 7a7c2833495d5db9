/*
 * Drives a turn-based exchange between two players through commands and section changes on a
 * shared Dataset. CreateChannel finds or makes the dataset, and OpenChannel must follow, since it
 * subscribes to changes and sends the open command. Outgoing data goes through Send, which needs a
 * flag set beforehand by NewSession, AcceptSession or BeginTransmission. Incoming pieces collect
 * in messageData_ until a Finish change, then go out in number order through Deliver, while
 * session data goes out at once. The questions about state read the record's "config" and session
 * sections, so their answers follow the shared record rather than local flags.
 */
#include "services/WTChannel.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <span>
#include <stdexcept>

#include "foundation/Debug.h"
#include "foundation/Json.h"
#include "platform/crypto/Base64.h"
#include "platform/engine/GameObject.h"
#include "services/ServerMessenger.h"

namespace Kv4
{
namespace
{
constexpr std::string_view kOpen = "kv4 wtchannel open";
constexpr std::string_view kSend = "kv4 wtchannel send";
constexpr std::string_view kEnd = "kv4 wtchannel end";
constexpr std::string_view kReset = "kv4 wtchannel reset";
// These two are piece contents, not commands: they arrive as the "data" of a piece and are turned
// into started and ended events.
constexpr std::string_view kBegin = "trbegin";
constexpr std::string_view kEndMarker = "trend";
// Throws on text that is not padded Base64.
std::vector<std::uint8_t> FromBase64(std::string_view text)
{
    std::optional<std::vector<std::uint8_t>> bytes = Crypto::FromBase64(text);
    if (!bytes)
    {
        throw std::invalid_argument("WTChannel: data is not Base64");
    }
    // The explicit move is needed because *bytes is not a local name, so a plain return would copy
    // the vector.
    return std::move(*bytes);
}

// The whole id must be a number: "12" gives 12, while "12a" throws because parsing stops at the
// "a". An empty id and one too large for 32 bits throw too.
std::int32_t PieceNumber(const std::string& id)
{
    std::int32_t n = 0;
    const auto [ptr, ec] = std::from_chars(id.data(), id.data() + id.size(), n);
    if (id.empty() || ec != std::errc() || ptr != id.data() + id.size())
    {
        throw std::invalid_argument("WTChannel: piece section without a number: p_" + id);
    }
    return n;
}

void NoParams(Json&) {}
}  // namespace

void ByteStream::Write(const std::uint8_t* data, std::size_t n)
{
    // Grows the buffer but never shrinks it, so writing inside existing bytes overwrites them.
    // With 3 bytes, position 2 and n 4, the size becomes 6, the byte at index 2 is replaced and
    // position ends at 6.
    if (bytes.size() < position + n)
    {
        bytes.resize(position + n);
    }
    std::copy(data, data + n, bytes.begin() + static_cast<std::ptrdiff_t>(position));
    position += n;
}

// ---- creation ----

std::string WTChannel::ChannelName(std::string_view a, std::string_view b)
{
    // Both players must reach the same name whichever of them asks, so the ids are sorted. The
    // order is that of text, not of numbers: "9" and "10" give "wt1-10-9".
    const bool ordered = a < b;
    return Engine::Format("wt{0}-{1}-{2}", version, ordered ? a : b, ordered ? b : a);
}

WTChannel* WTChannel::CreateChannel(ServerMessenger* messenger, const std::string& otherId,
                                    bool binary)
{
    if (myUid().empty())
    {
        return nullptr;
    }
    const std::string name = ChannelName(myUid(), otherId);
    // The object's name doubles as the dataset's unique id, so a later call for the same pair
    // finds the object and reuses its Dataset instead of adding a second one.
    Engine::GameObject* object = Engine::GameObject::Find(name);
    Dataset* record = object != nullptr ? object->GetComponent<Dataset>() : nullptr;
    if (object == nullptr)
    {
        object = Engine::GameObject::Create(name);
        Engine::DontDestroyOnLoad(object);
    }
    if (record == nullptr)
    {
        Dataset::Settings settings;
        settings.model = "wtchannel";
        settings.uniqueId = name;
        settings.messenger = messenger;
        record = object->AddComponent<Dataset>(settings);
    }
    WTChannel* channel = object->AddComponent<WTChannel>();
    channel->dset = record;
    if (binary)
    {
        // The presence of the streams is what marks binary mode: Send and Deliver test the
        // pointers, and no separate flag exists.
        channel->outgoingStream = std::make_shared<ByteStream>();
        channel->incomingStream = std::make_shared<ByteStream>();
    }
    return channel;
}

// ---- opening and closing ----

void WTChannel::OpenChannel()
{
    Dataset* record = dset.get();
    if (record == nullptr)
    {
        return;
    }
    // The callbacks hold a handle instead of a bare this, because the component may be destroyed
    // before they run. They do nothing once the handle yields null.
    Engine::Handle<WTChannel> self(this);
    subscription_ = record->Subscribe(
        [self](SectionChange change, DataSection* section)
        {
            if (WTChannel* channel = self.get())
            {
                channel->OnSectionChange(change, section);
            }
        });
    record->Execute(kOpen, &NoParams,
                    [self](const std::string&, const Dataset::ResultMap&,
                           const std::vector<Dataset::DataChange>&)
                    {
                        if (WTChannel* channel = self.get())
                        {
                            channel->ready = true;
                            channel->onReady.Raise();
                        }
                    });
    // Sections already in the record before the subscription are fed through the same handler as
    // later changes.
    ReplayData();
}

void WTChannel::ReplayData()
{
    Dataset* record = dset.get();
    if (record == nullptr)
    {
        return;
    }
    // Sections are gathered first and handled afterwards, so that no listener runs inside
    // EnumSections.
    std::vector<DataSection*> sections;
    record->EnumSections(std::nullopt, [&](DataSection& s) { sections.push_back(&s); });
    for (DataSection* s : sections)
    {
        OnSectionChange(SectionChange::Added, s);
        // Modified is the change that stores pieces and delivers session data; the Finish after
        // the loop then releases the stored pieces.
        OnSectionChange(SectionChange::Modified, s);
    }
    OnSectionChange(SectionChange::Finish, nullptr);
}

void WTChannel::CloseChannel()
{
    if (Dataset* record = dset.get())
    {
        record->Unsubscribe(subscription_);
    }
    // Zero means not subscribed, which keeps OnDestroy from unsubscribing a second time after this
    // Destroy.
    subscription_ = 0;
    Engine::Destroy(this);
}

void WTChannel::OnDestroy()
{
    if (Dataset* record = dset.get(); record != nullptr && subscription_ != 0)
    {
        record->Unsubscribe(subscription_);
    }
    subscription_ = 0;
}

void WTChannel::ResetChannel()
{
    if (Dataset* record = dset.get())
    {
        record->Execute(kReset, &NoParams, nullptr);
    }
}

// ---- sessions and transmissions ----

void WTChannel::Refuse(const std::string& text, const CompletionCallback& cb) const
{
    Debug::LogError(text);
    if (cb)
    {
        cb(text);
    }
}

void WTChannel::NewSession(const std::string& data)
{
    // Must be set before Send, which refuses data when no flag is set and labels the message from
    // it. The server's answer clears it.
    newSession_ = true;
    Send(data);
}

void WTChannel::AcceptSession(const std::string& data)
{
    // Checked apart from the handshake, because IsHandshaking also answers true when there is no
    // session at all.
    if (GetLong("session") == 0)
    {
        Refuse("WTChannel: no open session to accept");
        return;
    }
    if (!IsHandshaking())
    {
        Refuse("WTChannel: session already negotiated");
        return;
    }
    if (GetFrom() == myUid())
    {
        Refuse("WTChannel: cannot accept own sessions");
        return;
    }
    acceptSession_ = true;
    Send(data);
}

void WTChannel::BeginTransmission()
{
    if (IsHandshaking())
    {
        Refuse("WTChannel: cannot begin transmission before the handshaking is over");
        return;
    }
    if (IsReceiving())
    {
        Refuse("WTChannel: cannot begin transmission when in receiving state");
        return;
    }
    sending_ = true;
    // Nothing goes to the server yet. The zero makes the first Send of this transmission carry
    // "newMessage", which later pieces lack.
    chunkIndex_ = 0;
}

void WTChannel::Send(const std::string& text, CompletionCallback cb)
{
    if (!sending_ && !newSession_ && !acceptSession_)
    {
        Refuse("WTChannel: cannot send data when not in sending state", cb);
        return;
    }
    std::string data = text;
    // Bytes waiting in the stream take the place of the text argument. Those up to position are
    // sent, and the stream is then emptied for the next piece.
    if (outgoingStream && outgoingStream->position > 0)
    {
        data = Crypto::ToBase64(std::span(outgoingStream->bytes.data(), outgoingStream->position));
        outgoingStream->Clear();
    }
    Dataset* record = dset.get();
    if (data.empty() || record == nullptr)
    {
        if (cb)
        {
            cb(std::string("WTChannel: no data to send; bailing out"));
        }
        return;
    }
    // The flags are copied into the lambda by value, since the members can change before it runs.
    // Opening wins over accepting, and accepting over starting, so a message carries at most one
    // of these labels.
    const bool opening = newSession_;
    const bool accepting = acceptSession_;
    const bool starting = sending_ && chunkIndex_ == 0;
    ++chunkIndex_;
    const std::int64_t session = GetLong("session");
    Engine::Handle<WTChannel> self(this);
    record->Execute(
        kSend,
        [opening, accepting, starting, session, data](Json& json)
        {
            if (opening)
            {
                json.Name("newSession").Value(true);
            }
            else if (accepting)
            {
                // Accepting names the session by its number, as read when Send was called, where
                // the other two labels are plain true.
                json.Name("acceptSession").Value(session);
            }
            else if (starting)
            {
                json.Name("newMessage").Value(true);
            }
            json.Name("data").Value(data);
        },
        [self, cb](const std::string& error, const Dataset::ResultMap&,
                   const std::vector<Dataset::DataChange>&)
        {
            if (WTChannel* channel = self.get())
            {
                // Both flags are dropped on failure as well as success, so another try has to go
                // through NewSession or AcceptSession again.
                channel->newSession_ = false;
                channel->acceptSession_ = false;
            }
            if (cb)
            {
                // An empty error text means success and reaches the caller as nullopt.
                cb(error.empty() ? std::nullopt : std::optional<std::string>(error));
            }
        });
}

void WTChannel::EndTransmission()
{
    if (!sending_)
    {
        Refuse("WTChannel: cannot end transmission when not in sending state");
        return;
    }
    sending_ = false;
    if (Dataset* record = dset.get())
    {
        record->Execute(kEnd, &NoParams, nullptr);
    }
}

// ---- questions ----

const DataSection* WTChannel::Config() const
{
    const Dataset* record = dset.get();
    return record != nullptr ? record->GetSection("config") : nullptr;
}

const DataSection* WTChannel::SessionSection() const
{
    const Dataset* record = dset.get();
    const std::int64_t session = GetLong("session");
    // Session 7 is looked up as "s_7". Zero stands for no session, which is also what GetLong
    // gives without a "config" section.
    return record != nullptr && session != 0 ? record->GetSection(Engine::Format("s_{0}", session))
                                             : nullptr;
}

std::optional<std::string> WTChannel::GetStr(std::string_view key) const
{
    const DataSection* config = Config();
    if (config == nullptr)
    {
        return std::nullopt;
    }
    std::optional<std::string> out;
    config->Get(key, out, std::optional<std::string>());
    return out;
}

std::int64_t WTChannel::GetLong(std::string_view key) const
{
    const DataSection* config = Config();
    std::int64_t out = 0;
    if (config != nullptr)
    {
        config->Get(key, out, 0);
    }
    return out;
}

bool WTChannel::IsHandshaking() const
{
    if (GetLong("session") == 0)
    {
        return true;
    }
    const DataSection* s = SessionSection();
    std::string uid1;
    std::string uid2;
    // The handshake is over once both uids are filled in. With uid1 "a" and uid2 empty it is still
    // going on; with uid2 "b" it has ended. A missing section or field counts as still
    // handshaking.
    if (s != nullptr && s->Get("uid1", uid1) && !uid1.empty() && s->Get("uid2", uid2))
    {
        return uid2.empty();
    }
    return true;
}

bool WTChannel::ShouldAcceptSession() const
{
    const DataSection* s = GetLong("session") != 0 ? SessionSection() : nullptr;
    std::string uid1;
    std::string uid2;
    if (s == nullptr || !s->Get("uid1", uid1) || !s->Get("uid2", uid2))
    {
        return false;
    }
    // True for the player who did not open the session, while the second place is still empty.
    return uid1 != myUid() && uid2.empty();
}

bool WTChannel::IsInTransmission() const
{
    return GetLong("open") != 0;
}

bool WTChannel::IsReceiving() const
{
    // A missing "to" is an empty optional, which never equals an id, so it counts as not
    // receiving.
    return IsInTransmission() && GetTo() == myUid();
}

bool WTChannel::IsLastTransmissionFromUs() const
{
    return GetFrom() == myUid();
}

std::optional<std::vector<std::string>> WTChannel::GetData()
{
    // Rebuilt from the record on each call, independently of messageData_. In binary mode the
    // returned pieces are still Base64 text.
    OrderedData.clear();
    if (Dataset* record = dset.get())
    {
        record->EnumSections(std::string("p"),
                             [&](DataSection& s)
                             {
                                 std::string data;
                                 if (s.Get("data", data) && data != kBegin && data != kEndMarker)
                                 {
                                     // Keyed by number so that piece 2 comes before piece 10; as
                                     // text, "10" would sort first.
                                     OrderedData[PieceNumber(s.id)] = data;
                                 }
                             });
    }
    if (OrderedData.empty())
    {
        return std::nullopt;
    }
    std::vector<std::string> out;
    for (const auto& [n, data] : OrderedData)
    {
        out.push_back(data);
    }
    return out;
}

// ---- receiving ----

void WTChannel::Deliver(bool session, bool ours, const std::string& text)
{
    if (incomingStream)
    {
        // Decoded before the event, so listeners can read the bytes from position 0. Text that is
        // not Base64 throws here and no event is raised. The next delivery replaces these bytes.
        incomingStream->bytes = FromBase64(text);
        incomingStream->position = 0;
    }
    (session ? onSessionData : onTransmissionData).Raise(ours, text);
    if (incomingStream)
    {
        // Rewound after the listeners, so the same bytes can be read again from the start.
        incomingStream->position = 0;
    }
}

void WTChannel::OnSectionChange(SectionChange change, DataSection* section)
{
    if (change == SectionChange::Modified && section != nullptr && section->type == "p")
    {
        const std::int32_t piece = PieceNumber(section->id);
        std::string data;
        if (section->Get("data", data))
        {
            // Pieces are held back, not delivered, because they may arrive in any order. A
            // repeated number replaces the earlier text.
            messageData_[piece] = data;
        }
    }
    else if (change == SectionChange::Modified && section != nullptr && section->type == "s")
    {
        std::string uid1;
        std::string uid2;
        std::string data;
        section->Get("uid1", uid1);
        if (!uid1.empty())
        {
            section->Get("data1", data);
            Deliver(true, uid1 == myUid(), data);
        }
        section->Get("uid2", uid2);
        if (!uid2.empty())
        {
            // Cleared so that the opener's data cannot pass for the second player's if "data2" is
            // absent.
            data.clear();
            section->Get("data2", data);
            Deliver(true, uid2 == myUid(), data);
        }
    }
    else if (change == SectionChange::Finish)
    {
        const bool ours = GetFrom() == myUid();
        std::map<std::int32_t, std::string> pieces;
        // The member is emptied before any listener runs, so a change arriving during an event, or
        // a listener that throws, cannot deliver these pieces twice.
        pieces.swap(messageData_);
        for (const auto& [n, data] : pieces)
        {
            // Pieces 1 "trbegin", 2 "x" and 3 "trend" raise started, data "x" and ended, in that
            // order.
            if (data == kBegin)
            {
                onTransmissionStarted.Raise(ours);
            }
            else if (data == kEndMarker)
            {
                onTransmissionEnded.Raise(ours);
            }
            else
            {
                Deliver(false, ours, data);
            }
        }
    }
}

}  // namespace Kv4
