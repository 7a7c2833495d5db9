// The profile's side of the in-run tool offers and the wheel of fortune: the server decides the
// tools and the won segment; the profile reads them and remembers whether a respin is allowed.

#include <algorithm>

#include "foundation/Debug.h"
#include "foundation/Json.h"
#include "meta/PlayerProfile.h"
#include "platform/engine/Invariant.h"

using Kv4::ParseNode;
using Kv4::ParseToken;
using ResultMap = PlayerProfile::ResultMap;
using SegmentType = PlayerProfile::SegmentDefinition::SegmentType;

namespace
{
// Whole numbers pass through and floats lose their fraction towards zero, so 2.9 becomes 2; a node
// that is neither reads as 0 rather than failing. SpinCallback reads tool levels this way.
std::int64_t IntOf(const ParseNode& node)
{
    if (node.IsInt())
    {
        return node.Int();
    }
    if (node.IsFloat())
    {
        return static_cast<std::int64_t>(node.Float());
    }
    return 0;
}

// Numbers are turned back into text so that a field may arrive quoted or bare: a "type" of 1
// becomes "1", which ParseSegmentType accepts as a number, and a "custom" of 250 becomes "250",
// which Amount() can parse. A value of another kind gives an empty string.
std::string TextOf(const PlayerProfile::DictValue& v)
{
    if (const auto* s = std::get_if<std::string>(&v))
    {
        return *s;
    }
    if (const auto* n = std::get_if<std::int64_t>(&v))
    {
        return std::to_string(*n);
    }
    if (const auto* d = std::get_if<double>(&v))
    {
        std::string out;
        Kv4::Json::AppendRoundTrip(out, *d);
        return out;
    }
    return {};
}

// Unlike TextOf, this does not convert between kinds: a value held as a string reads as 0 even
// when it spells a number. Flag and Selected inherit that rule.
std::int64_t IntOf(const PlayerProfile::DictValue& v)
{
    if (const auto* n = std::get_if<std::int64_t>(&v))
    {
        return *n;
    }
    if (const auto* d = std::get_if<double>(&v))
    {
        return static_cast<std::int64_t>(*d);
    }
    return 0;
}

// A name, or a decimal number of the enumeration; anything else is a server fault, read as
// Cash and logged.
SegmentType ParseSegmentType(const std::string& text)
{
    if (text == "Cash")
    {
        return SegmentType::Cash;
    }
    if (text == "Gold")
    {
        return SegmentType::Gold;
    }
    if (text == "Tool")
    {
        return SegmentType::Tool;
    }
    std::int32_t n = 0;
    // The range check has to come before the cast, since it keeps the result within the three
    // known types: "2" is accepted, while "3" and "-1" parse but fall through to the log and Cash.
    if (Engine::Invariant::TryParseInt32(text, n) && n >= 0 && n <= 2)
    {
        return static_cast<SegmentType>(n);
    }
    Kv4::Debug::LogErrorf("Unknown segment type '{0}'", text);
    return SegmentType::Cash;
}

const char* TypeName(SegmentType t)
{
    switch (t)
    {
        case SegmentType::Gold:
            return "Gold";
        case SegmentType::Tool:
            return "Tool";
        default:
            return "Cash";
    }
}

// Only the bare symbol counts as null; the token test keeps a text node of another kind that
// happens to spell null from being dropped silently by the segment loop.
bool IsNull(const ParseNode& node)
{
    return !node.HasValue() ||
           (node.token == ParseToken::Sym && node.IsText() && node.Text() == "null");
}

std::string Describe(const ParseNode& node)
{
    if (node.IsText())
    {
        return std::string(node.Text());
    }
    if (node.IsInt())
    {
        return std::to_string(node.Int());
    }
    if (node.IsFloat())
    {
        return std::to_string(node.Float());
    }
    return node.IsList() ? "[list]" : "";
}

// A missing key means false, and so does a value that IntOf reads as 0, so the server has to send
// a non-zero number to allow a respin.
bool Flag(const ResultMap& recv, std::string_view name)
{
    const auto it = recv.find(name);
    return it != recv.end() && IntOf(it->second) != 0;
}

// -1 stands for "no selection" only when the key is missing; a key whose value is not a number
// reads as 0, which is treated as an ordinary id.
std::int32_t Selected(const ResultMap& recv)
{
    const auto it = recv.find("selected");
    return it == recv.end() ? -1 : static_cast<std::int32_t>(IntOf(it->second));
}
// The selected id of a wheel reply, with its respin flag kept; a failure is logged, -1 and keeps
// the flag.
std::int32_t WheelReply(PlayerProfile* profile, const std::string& error, const ResultMap& recv)
{
    if (!error.empty())
    {
        Kv4::Debug::LogError(error);
        return -1;
    }
    // The profile may be gone by the time the reply arrives; the flag then has nowhere to go, but
    // the selected id is still returned for the waiting caller.
    if (profile != nullptr)
    {
        profile->canRespinWheel = Flag(recv, "respin");
    }
    return Selected(recv);
}
}  // namespace

// ---- wheel records -----------------------------------------------------------------------

std::int32_t PlayerProfile::SegmentDefinition::Amount() const
{
    std::int32_t v = 0;
    // The amount is parsed from customData on each call, so a bad value is logged each time it is
    // asked for. "250" gives 250; "abc" gives 0 and two log entries.
    if (Engine::Invariant::TryParseInt32(customData, v))
    {
        return v;
    }
    Kv4::Debug::LogErrorf("Unable to parse {0} as int for {1}", customData, TypeName(type));
    Kv4::Debug::LogErrorf("FormatException: '{0}' is not a whole number", customData);
    return 0;
}

// Ids are the server's names for segments and indices are positions in segments_, so the two must
// not be mixed. With ids 7, 4, 9, id 4 is at index 1; once 7 is removed it is at index 0. The
// first match wins if an id occurs twice, and an unknown id gives -1. Stored pointers must not be
// null, as the search dereferences them.
std::int32_t PlayerProfile::WheelDefinition::GetSegmentIndex(std::int32_t selectedID) const
{
    for (std::size_t i = 0; i < segments_.size(); ++i)
    {
        if (segments_[i]->id == selectedID)
        {
            return static_cast<std::int32_t>(i);
        }
    }
    return -1;
}

// An unknown id gives nullptr, so a caller passing on the -1 of a failed request must be ready for
// that.
PlayerProfile::SegmentPtr PlayerProfile::WheelDefinition::GetSegmentByID(std::int32_t id) const
{
    const std::int32_t i = GetSegmentIndex(id);
    return i < 0 ? nullptr : segments_[static_cast<std::size_t>(i)];
}

PlayerProfile::SegmentPtr PlayerProfile::WheelDefinition::GetSegmentByIndex(
    std::int32_t index) const
{
    if (index < 0 || index >= GetSegmentCount())
    {
        return nullptr;
    }
    return segments_[static_cast<std::size_t>(index)];
}

// Later segments move down one place, so indices obtained before the call may no longer fit. An
// unknown id changes nothing, and of duplicates only the first goes.
void PlayerProfile::WheelDefinition::RemoveSegmentByID(std::int32_t id)
{
    const std::int32_t i = GetSegmentIndex(id);
    if (i >= 0)
    {
        segments_.erase(segments_.begin() + i);
    }
}

// One bad element does not spoil the wheel: it is skipped and the rest are still read. A reply
// without a "segments" list gives a wheel with no segments, which callers have to tell apart from
// a failed request themselves.
PlayerProfile::WheelDefinition PlayerProfile::ResolveWheelSegmentsResponse(const ResultMap& recv)
{
    WheelDefinition wheel;
    const auto it = recv.find("segments");
    if (it == recv.end() || !it->second.IsList())
    {
        return wheel;
    }
    for (const ParseNode& element : it->second.Children())
    {
        // The parser leaves the separating commas in the child list as nodes of their own, so they
        // are passed over here without being logged as bad segments.
        if (element.token == ParseToken::Comma || IsNull(element))
        {
            continue;
        }
        if (element.token != ParseToken::Brace || !element.IsList())
        {
            Kv4::Debug::LogErrorf("Received segment cannot be parsed - {0}", Describe(element));
            continue;
        }
        // Each segment is a fresh object, and a field the server leaves out keeps the default from
        // SegmentDefinition. Names not listed below are ignored.
        auto segment = std::make_shared<SegmentDefinition>();
        for (const auto& [name, value] : ParseToDict(element.Children()))
        {
            if (name == "id")
            {
                segment->id = static_cast<std::int32_t>(IntOf(value));
            }
            else if (name == "weight")
            {
                segment->weight = static_cast<std::int32_t>(IntOf(value));
            }
            else if (name == "type")
            {
                segment->type = ParseSegmentType(TextOf(value));
            }
            else if (name == "custom")
            {
                segment->customData = TextOf(value);
            }
        }
        wheel.Add(std::move(segment));
    }
    return wheel;
}

// ---- commands ----------------------------------------------------------------------------

void PlayerProfile::SpinCallback(const std::string& error, const ResultMap& recv,
                                 const ToolsCallback& cb)
{
    // "tools" and "levels" are parallel lists joined by position. The error is not examined here,
    // only handed to cb, so this also runs for a failed reply: without a "respin" key
    // canRespinTools becomes false, whereas WheelReply keeps its flag on failure.
    std::vector<std::string> ids;
    std::vector<std::int32_t> levels;
    ParseListFromResponse<std::string>(
        recv, "tools", ids,
        [](const ParseNode& n) { return n.IsText() ? std::string(n.Text()) : std::string(); });
    ParseListFromResponse<std::int32_t>(recv, "levels", levels,
                                        [](const ParseNode& n)
                                        { return static_cast<std::int32_t>(IntOf(n)); });
    canRespinTools = Flag(recv, "respin");
    std::vector<ToolChoice> offer;
    for (std::size_t i = 0; i < ids.size(); ++i)
    {
        // A tool without its level is not a tool the table can name.
        const std::int32_t level = i < levels.size() ? levels[i] : -1;
        // With tools [a, b] and levels [2], b gets level -1 and is dropped, while a stays if
        // toolExists(a, 2) agrees. The hook is set by RunProfileLink::Install(); until then each
        // tool is refused and the offer stays empty.
        if (level < 0 || !hooks.toolExists || !hooks.toolExists(ids[i], level))
        {
            Kv4::Debug::LogErrorf(
                "Couldn't find a valid ToolDef while loading server choices (tool id: {0}, level: "
                "{1}",
                ids[i], level);
            continue;
        }
        offer.push_back({ids[i], level});
    }
    // Stored before the callback runs, so that code called from cb already finds the new offer and
    // respin flag on the profile.
    lastTools = offer;
    if (cb)
    {
        cb(error, offer);
    }
}

// The first draw and both kinds of respin differ only in command name and fields; their replies
// all go through ToolsResult to SpinCallback. The lambda copies its arguments, so it does not
// depend on the caller's strings.
void PlayerProfile::RequestToolsSpin(const std::string& hordeId, std::int32_t waveIdx,
                                     bool vanHealthFull, ToolsCallback cb)
{
    Send(
        "request tool choices",
        [=](Kv4::Json& json)
        {
            json.Name("hordeId").Value(hordeId);
            json.Name("waveIdx").Value(waveIdx);
            // The flag is written as the number 1 or 0, as in both respin commands;
            // ConfirmToolChoice passes its flags on as bool instead.
            json.Name("vanHealthFull").Value(vanHealthFull ? 1 : 0);
        },
        ToolsResult(std::move(cb)));
}

void PlayerProfile::RequestToolRespin(std::int32_t chapterId, const std::string& hordeId,
                                      std::int32_t waveIdx, bool vanHealthFull, ToolsCallback cb)
{
    Send(
        "request tool respin",
        [=](Kv4::Json& json)
        {
            json.Name("chapterId").Value(chapterId);
            json.Name("hordeId").Value(hordeId);
            json.Name("waveIdx").Value(waveIdx);
            json.Name("respin").Value(1);
            json.Name("vanHealthFull").Value(vanHealthFull ? 1 : 0);
        },
        ToolsResult(std::move(cb)));
}

// The command name tells the server that an ad pays for this respin; unlike RequestToolRespin, it
// sends no chapterId.
void PlayerProfile::RequestToolRespinViaAd(const std::string& hordeId, std::int32_t waveIdx,
                                           bool vanHealthFull, ToolsCallback cb)
{
    Send(
        "request tool respin via ad",
        [=](Kv4::Json& json)
        {
            json.Name("hordeId").Value(hordeId);
            json.Name("waveIdx").Value(waveIdx);
            json.Name("respin").Value(1);
            json.Name("vanHealthFull").Value(vanHealthFull ? 1 : 0);
        },
        ToolsResult(std::move(cb)));
}

// The reply may outlive the profile, so the callback holds a handle instead of a bare this. If the
// profile is gone, cb still gets its one answer, with an empty offer, and that can come with an
// empty error text.
Kv4::Dataset::ResultCallback PlayerProfile::ToolsResult(ToolsCallback cb)
{
    Engine::Handle<PlayerProfile> self(this);
    return [self, cb = std::move(cb)](const std::string& error, const ResultMap& recv, const auto&)
    {
        if (PlayerProfile* p = self.get())
        {
            p->SpinCallback(error, recv, cb);
        }
        else if (cb)
        {
            cb(error, {});
        }
    };
}

// The reply changes nothing on the profile, so no handle is needed; cb gets true exactly when the
// error text is empty.
void PlayerProfile::ConfirmToolChoice(std::int32_t chapterId, std::int32_t choiceIdx,
                                      bool wantsUpgrade, bool viaCash, SuccessCallback cb)
{
    Send(
        "confirm tool choice",
        [=](Kv4::Json& json)
        {
            json.Name("chapterId").Value(chapterId);
            json.Name("choiceIdx").Value(choiceIdx);
            json.Name("wantsUpgrade").Value(wantsUpgrade);
            json.Name("upgradesViaCash").Value(viaCash);
        },
        [cb = std::move(cb)](const std::string& error, const ResultMap&, const auto&)
        {
            if (!error.empty())
            {
                Kv4::Debug::LogErrorf("confirm tool choice failed: {0}", error);
            }
            if (cb)
            {
                cb(error.empty());
            }
        });
}

void PlayerProfile::RequestWheelSegments(
    const std::string& hordeId, std::int32_t waveIndex,
    std::function<void(std::optional<WheelDefinition> wheel, std::int32_t selected)> cb)
{
    Engine::Handle<PlayerProfile> self(this);
    Send(
        "request wheel choices",
        [=](Kv4::Json& json)
        {
            json.Name("hordeId").Value(hordeId);
            json.Name("waveIndex").Value(waveIndex);
        },
        [self, cb = std::move(cb)](const std::string& error, const ResultMap& recv, const auto&)
        {
            std::optional<WheelDefinition> wheel;
            // This goes first, so canRespinWheel is already up to date when cb runs.
            const std::int32_t selected = WheelReply(self.get(), error, recv);
            // An empty optional means the request failed; a wheel that is present but has no
            // segments means the reply held none that could be read.
            if (error.empty())
            {
                wheel = ResolveWheelSegmentsResponse(recv);
            }
            if (cb)
            {
                cb(std::move(wheel), selected);
            }
        });
}

// Only the new selected id comes back, so the caller needs the wheel from RequestWheelSegments to
// look it up. A failure gives -1.
void PlayerProfile::RequestWheelRespin(const std::string& respinType,
                                       std::function<void(std::int32_t selected)> cb)
{
    Engine::Handle<PlayerProfile> self(this);
    Send(
        "request wheel respin",
        [respinType](Kv4::Json& json) { json.Name("spintype").Value(respinType); },
        [self, cb = std::move(cb)](const std::string& error, const ResultMap& recv, const auto&)
        {
            const std::int32_t selected = WheelReply(self.get(), error, recv);
            if (cb)
            {
                cb(selected);
            }
        });
}

// No command is sent: cb is called before this returns, and lastTools and canRespinTools stay as
// they were.
void PlayerProfile::RequestToolSpinCheat(const ToolsCallback& cb)
{
    if (cb)
    {
        cb("no debug tools in production", {});
    }
}
