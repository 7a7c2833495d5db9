/*
 * Keeps one player's sections in the preference store and turns each request into a JSON answer.
 * SetUid comes first: it fixes the id that is part of the store's key names and loads the section
 * and key lists into sectionsCache and keysCache, which later calls keep in step with the store.
 * Execute then clears the last request and answer, adds the whole record if the client does not
 * have it yet, takes in the payload, runs the concrete command and formats what was collected. Set
 * is the way in for values: it writes the value, records its type tag through UpdateCache and,
 * unless told otherwise, passes it to Send. SendAllData and the delete operations depend on those
 * lists to find the stored keys.
 */
#include "services/StubContext.h"

#include <charconv>

#include "foundation/Debug.h"
#include "foundation/Json.h"
#include "platform/prefs/Prefs.h"

namespace Kv4
{
namespace
{
// The tags are part of the stored record: Set writes them into the key lists and SendAllData picks
// the matching read from them. Changing one leaves existing keys with a tag that is logged as
// unknown and skipped. A tag must not hold ':', which ends its list entry.
constexpr std::string_view kTagStr = "s";
constexpr std::string_view kTagInt = "i";
constexpr std::string_view kTagLong = "l";
constexpr std::string_view kTagIntList = "ai";
constexpr std::string_view kTagStrList = "as";
constexpr std::string_view kTagIntMap = "mi";

// A section or key name that would break the stored lists it is recorded in.
bool IsSafeName(std::string_view name)
{
    // SplitKeyList cuts an entry at its first '-', so a key "c-d" stored as an int would come back
    // from "c-d-i" as key "c" with tag "d-i". A ':' would end the entry early.
    return name.find_first_of(":-,") == std::string_view::npos;
}

// Strict parse: std::from_chars takes no leading space or '+', and the check on `ptr` rejects
// leftovers. "12" gives 12, while "12a", " 12" and, for a 32-bit T, "2147483648" throw StubError.
// `what` only names the source in the message.
template <class T>
T ParseNumber(std::string_view text, std::string_view what)
{
    T value{};
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end)
    {
        throw StubError(Engine::Format("[stub]not a number in {0}: '{1}'", what, text));
    }
    return value;
}

// Empty pieces are kept, so ":a::b:" split at ':' gives "", "a", "", "b", "", and callers that
// read the stored lists skip the empty ones. Empty text gives no pieces at all rather than one
// empty piece, which is how an empty stored list reads back as empty.
std::vector<std::string> SplitText(std::string_view text, char sep)
{
    std::vector<std::string> out;
    if (text.empty())
    {
        return out;
    }
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t at = text.find(sep, start);
        out.emplace_back(text.substr(start, at == std::string_view::npos ? text.npos : at - start));
        if (at == std::string_view::npos)
        {
            return out;
        }
        start = at + 1;
    }
}

// `item` turns one element into text; the commas between elements are added here. A map passes
// "key,value" as one element, so {a:1, b:2} becomes "a,1,b,2", the flat form GetIntDict reads in
// pairs.
template <class List, class Item>
std::string Join(const List& list, const Item& item)
{
    std::string out;
    bool first = true;
    for (const auto& v : list)
    {
        if (!first)
        {
            out.push_back(',');
        }
        first = false;
        out += item(v);
    }
    return out;
}

// Linear search, because the members are a vector that keeps insertion order. The iterator is
// invalid once a member is added.
StubMembers::iterator FindMember(StubMembers& members, std::string_view name)
{
    for (auto it = members.begin(); it != members.end(); ++it)
    {
        if (it->first == name)
        {
            return it;
        }
    }
    return members.end();
}

// Replacing in place keeps each name once, so the JSON object gets no duplicate name and the last
// value put wins at the first one's position. Copying a StubValue that holds a member map shares
// that map, since it is held by shared_ptr.
void PutMember(StubMembers& members, std::string_view name, const StubValue& value)
{
    const auto it = FindMember(members, name);
    if (it != members.end())
    {
        it->second = value;
    }
    else
    {
        members.emplace_back(std::string(name), value);
    }
}

// Declared ahead because WriteValue and WriteMembers call each other for nested maps.
void WriteMembers(Json& json, const StubMembers& members);

// False when the value has no form in an answer.
bool WriteValue(Json& json, const StubValue& value)
{
    const StubValue::Data& d = value.data;
    if (const auto* s = std::get_if<std::string>(&d))
    {
        json.Value(*s);
    }
    else if (const auto* i = std::get_if<std::int32_t>(&d))
    {
        json.Value(*i);
    }
    else if (const auto* l = std::get_if<std::int64_t>(&d))
    {
        json.Value(*l);
    }
    else if (const auto* b = std::get_if<bool>(&d))
    {
        json.Value(*b);
    }
    else if (const auto* m = std::get_if<std::shared_ptr<StubMembers>>(&d))
    {
        // Checked before BeginObject, so a null map leaves nothing half written.
        if (*m == nullptr)
        {
            return false;
        }
        json.BeginObject();
        WriteMembers(json, **m);
        json.EndObject();
    }
    else if (const auto* map = std::get_if<StubValue::IntMap>(&d))
    {
        json.BeginObject();
        for (const auto& [k, v] : *map)
        {
            json.Name(k).Value(v);
        }
        json.EndObject();
    }
    else if (const auto* il = std::get_if<StubValue::IntList>(&d))
    {
        json.BeginArray();
        for (std::int32_t v : *il)
        {
            json.Value(v);
        }
        json.EndArray();
    }
    else if (const auto* sl = std::get_if<StubValue::StrList>(&d))
    {
        json.BeginArray();
        for (const std::string& v : *sl)
        {
            json.Value(v);
        }
        json.EndArray();
    }
    else
    {
        return false;
    }
    return true;
}

// Must agree with WriteValue about which types can be written. It is a separate test because the
// answer has to be known before the member's name goes out; a type added to WriteValue needs no
// change here unless it can fail.
bool Writable(const StubValue& value)
{
    const StubValue::Data& d = value.data;
    if (const auto* m = std::get_if<std::shared_ptr<StubMembers>>(&d))
    {
        return *m != nullptr;
    }
    return !value.IsNull() && !std::holds_alternative<double>(d) &&
           !std::holds_alternative<ParseNodeCopy>(d);
}

void WriteMembers(Json& json, const StubMembers& members)
{
    for (const auto& [name, value] : members)
    {
        // Tested before json.Name: a name followed by no value would break the object. The
        // unsupported member is logged and left out, and the rest of the answer still goes out.
        if (!Writable(value))
        {
            Debug::LogErrorf("[stub]unsupported response value: {0}={1}", name, value.Describe());
            continue;
        }
        json.Name(name);
        WriteValue(json, value);
    }
}
}  // namespace

// ---- values ----

StubValue StubValue::FromNode(const ParseNode& node)
{
    // Only a Sym token can become a bool or null; a Str or Let token with the text true stays
    // text. Any other Sym also reads as its text, and token kinds not listed become null, which
    // Set refuses.
    switch (node.token)
    {
        case ParseToken::Int:
            return StubValue(node.Int());
        case ParseToken::Float:
            return StubValue(node.Float());
        case ParseToken::Str:
        case ParseToken::Let:
            return StubValue(node.Text());
        case ParseToken::Sym:
            if (node.Text() == "true" || node.Text() == "false")
            {
                return StubValue(node.Text() == "true");
            }
            if (node.Text() == "null")
            {
                return StubValue();
            }
            return StubValue(node.Text());
        case ParseToken::Brace:
        case ParseToken::Bracket:
        case ParseToken::Paren:
            return StubValue(ParseNodeCopy(node));
        default:
            return StubValue();
    }
}

const char* StubValue::TypeName() const
{
    // The numbers are the positions of the alternatives in StubValue::Data, so reordering or
    // inserting a type there means updating these cases. The default stands for the last
    // alternative, the shared member map.
    switch (data.index())
    {
        case 0:
            return "<null>";
        case 1:
            return "string";
        case 2:
            return "int";
        case 3:
            return "long";
        case 4:
            return "double";
        case 5:
            return "bool";
        case 6:
            return "int list";
        case 7:
            return "string list";
        case 8:
            return "int map";
        case 9:
            return std::get<ParseNodeCopy>(data).token == ParseToken::Bracket ? "array" : "object";
        default:
            return "map";
    }
}

// Scalars are shown by value; lists, maps and parsed nodes only by type, such as "(int list)".
std::string StubValue::Describe() const
{
    if (const auto* s = Get<std::string>())
    {
        return *s;
    }
    if (const auto* i = Get<std::int32_t>())
    {
        return Engine::Format("{0}", *i);
    }
    if (const auto* l = Get<std::int64_t>())
    {
        return Engine::Format("{0}", *l);
    }
    if (const auto* d = Get<double>())
    {
        return Engine::Format("{0:R}", *d);
    }
    if (const auto* b = Get<bool>())
    {
        return *b ? "True" : "False";
    }
    if (IsNull())
    {
        return "<null>";
    }
    return Engine::Format("({0})", TypeName());
}

// ---- identity and the stored lists ----

std::string StubContext::ValueKey(std::string_view section, std::string_view key) const
{
    return uid + "." + std::string(section) + "." + std::string(key);
}

std::string StubContext::KeyListKey(std::string_view section) const
{
    return uid + ":" + std::string(section) + ":keynames";
}

std::string StubContext::SectionListKey() const
{
    return uid + ":sectnames";
}

// ":c-i::n-s:" gives (c, i) and (n, s); the empty pieces between neighbouring colons are dropped.
// An entry without '-' keeps its name with an empty tag, so the delete operations still reach its
// value while SendAllData logs and skips it.
std::vector<std::pair<std::string, std::string>> StubContext::SplitKeyList(const std::string& list)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string& entry : SplitText(list, ':'))
    {
        if (entry.empty())
        {
            continue;
        }
        const std::size_t dash = entry.find('-');
        if (dash == std::string::npos)
        {
            out.emplace_back(entry, std::string());
        }
        else
        {
            out.emplace_back(entry.substr(0, dash), entry.substr(dash + 1));
        }
    }
    return out;
}

void StubContext::SetUid(std::string_view id)
{
    // Set before anything else here, because the names of the stored lists and values are built
    // from it.
    uid = std::string(id);
    keysCache.clear();
    sectionsCache = Prefs::GetString(SectionListKey());
    // InitData fills both caches through Set, so nothing is left to load afterwards. Saving here
    // keeps the new record even if no request follows.
    if (sectionsCache.empty())
    {
        InitData();
        Prefs::Save();
        return;
    }
    for (const std::string& name : SplitText(sectionsCache, ':'))
    {
        if (!name.empty())
        {
            keysCache[name] = Prefs::GetString(KeyListKey(name));
        }
    }
}

// Keeps the cached lists and their stored copies equal, writing a list only when it changes.
// Called by Set after the value itself is stored.
void StubContext::UpdateCache(std::string_view section, std::string_view key, std::string_view tag)
{
    // A value without a section stays out of the lists, so SendAllData does not find it.
    if (section.empty())
    {
        return;
    }
    // The colons on both sides make the match exact: ":a:" is not found inside ":ab:".
    const std::string marked = ":" + std::string(section) + ":";
    if (sectionsCache.find(marked) == std::string::npos)
    {
        sectionsCache += marked;
        Prefs::SetString(SectionListKey(), sectionsCache);
        keysCache[std::string(section)].clear();
    }
    std::string& keys = keysCache[std::string(section)];
    // The leading ':' and the closing '-' pin the whole key, so looking for "c" matches neither
    // "ac" nor "cd".
    const std::string entry = ":" + std::string(key) + "-";
    const std::size_t at = keys.find(entry);
    const std::string tagged = entry + std::string(tag) + ":";
    if (at == std::string::npos)
    {
        keys += tagged;
    }
    else
    {
        // A key that now holds another type is read back by its new tag; the old one would
        // bring it back as the wrong type (or as nothing) after a restart.
        const std::size_t end = keys.find(':', at + 1);
        // Example: with keys ":c-i::n-s:" and c now a long, `at` is 0 and `end` is 4, so the five
        // characters ":c-i:" are compared with ":c-l:" and replaced, giving ":c-l::n-s:". With an
        // unchanged tag nothing is written.
        if (keys.compare(at, end + 1 - at, tagged) == 0)
        {
            return;
        }
        keys.replace(at, end + 1 - at, tagged);
    }
    Prefs::SetString(KeyListKey(section), keys);
}

// ---- storing ----

void StubContext::Set(std::string_view section, std::string_view key, const StubValue& value,
                      bool send)
{
    // Every refusal in this method returns before its Prefs call, so the old value, the lists and
    // the answer stay as they were.
    if (!IsSafeName(section) || !IsSafeName(key))
    {
        Debug::LogErrorf("[stub]refused name with ':', '-' or ',': {0}.{1}", section, key);
        return;
    }
    const std::string pref = ValueKey(section, key);
    const StubValue::Data& d = value.data;
    std::string_view tag;
    // What the answer will carry. It differs from `value` only for a parsed array, which has no
    // written form of its own.
    StubValue sent = value;
    if (const auto* s = std::get_if<std::string>(&d))
    {
        Prefs::SetString(pref, *s);
        tag = kTagStr;
    }
    else if (const auto* l = std::get_if<std::int64_t>(&d))
    {
        // A long is kept as decimal text and an int through Prefs::SetInt, so each must be read
        // back with its own getter; the tag tells SendAllData which.
        Prefs::SetString(pref, Engine::Format("{0}", *l));
        tag = kTagLong;
    }
    else if (const auto* i = std::get_if<std::int32_t>(&d))
    {
        Prefs::SetInt(pref, *i);
        tag = kTagInt;
    }
    else if (const auto* il = std::get_if<StubValue::IntList>(&d))
    {
        Prefs::SetString(pref, Join(*il, [](std::int32_t v) { return Engine::Format("{0}", v); }));
        tag = kTagIntList;
    }
    else if (const auto* sl = std::get_if<StubValue::StrList>(&d))
    {
        // A comma inside an item would read back as two items, so one bad item refuses the whole
        // list. A plain string may hold commas, since it is stored whole under its own key.
        for (const std::string& item : *sl)
        {
            if (item.find(',') != std::string::npos)
            {
                Debug::LogErrorf("[stub]refused list text with ',': {0}.{1}", section, key);
                return;
            }
        }
        Prefs::SetString(pref, Join(*sl, [](const std::string& v) { return v; }));
        tag = kTagStrList;
    }
    else if (const auto* node = std::get_if<ParseNodeCopy>(&d);
             node != nullptr && node->token == ParseToken::Bracket)
    {
        // Arrays are stored as integer lists and elements of other kinds are dropped: [1, "x", 3]
        // is stored as "1,3".
        StubValue::IntList ints;
        for (const ParseNode& element : node->Children())
        {
            if (element.token == ParseToken::Int)
            {
                ints.push_back(static_cast<std::int32_t>(element.Int()));
            }
        }
        Prefs::SetString(pref, Join(ints, [](std::int32_t v) { return Engine::Format("{0}", v); }));
        tag = kTagIntList;
        sent = StubValue(std::move(ints));
    }
    else if (const auto* map = std::get_if<StubValue::IntMap>(&d))
    {
        // A comma in a key would shift every later key and value in the flat list that GetIntDict
        // reads.
        for (const auto& entry : *map)
        {
            if (entry.first.find(',') != std::string::npos)
            {
                Debug::LogErrorf("[stub]refused map key with ',': {0}.{1}", section, key);
                return;
            }
        }
        Prefs::SetString(pref, Join(*map, [](const auto& kv)
                                    { return Engine::Format("{0},{1}", kv.first, kv.second); }));
        tag = kTagIntMap;
    }
    else
    {
        Debug::LogErrorf("[stub]setting unknown type: {0}.{1}={2} (type={3})", section, key,
                         value.Describe(), value.TypeName());
        return;
    }
    // Reached only when the value was stored, so the lists never name a refused one.
    UpdateCache(section, key, tag);
    if (send)
    {
        Send(section, key, sent);
    }
}

// Reads, changes and rewrites the whole map, so the answer carries all its entries and not just
// `k`. Throws StubError if the stored text is not a valid map.
void StubContext::Set(std::string_view section, std::string_view key, std::string_view k,
                      std::int32_t amount)
{
    StubValue::IntMap map = GetIntDict(section, key);
    map[std::string(k)] = amount;
    Set(section, key, StubValue(std::move(map)), true);
}

// A key not stored yet counts from 0. The type of `amount` selects the overload and with it the
// stored form, so a counter should keep to one width.
void StubContext::Inc(std::string_view section, std::string_view key, std::int32_t amount)
{
    Set(section, key, StubValue(static_cast<std::int32_t>(GetInt(section, key) + amount)), true);
}

void StubContext::Inc(std::string_view section, std::string_view key, std::int64_t amount)
{
    Set(section, key, StubValue(GetLong(section, key) + amount), true);
}

// operator[] creates a missing entry as 0 before adding, so the first call stores `amount` itself.
void StubContext::Inc(std::string_view section, std::string_view key, std::string_view k,
                      std::int32_t amount)
{
    StubValue::IntMap map = GetIntDict(section, key);
    map[std::string(k)] += amount;
    Set(section, key, StubValue(std::move(map)), true);
}

// ---- reading ----

std::string StubContext::GetStr(std::string_view section, std::string_view key) const
{
    return Prefs::GetString(ValueKey(section, key));
}

std::int32_t StubContext::GetInt(std::string_view section, std::string_view key) const
{
    return Prefs::GetInt(ValueKey(section, key), 0);
}

std::int64_t StubContext::GetLong(std::string_view section, std::string_view key) const
{
    const std::string text = GetStr(section, key);
    // No stored text means 0; text that is present but not a number throws.
    return text.empty() ? 0 : ParseNumber<std::int64_t>(text, ValueKey(section, key));
}

// "3,5,8" gives three elements and no stored text gives none. An empty item, as in "3,,8", throws.
StubValue::IntList StubContext::GetIntList(std::string_view section, std::string_view key) const
{
    StubValue::IntList out;
    const std::string where = ValueKey(section, key);
    for (const std::string& item : SplitText(GetStr(section, key), ','))
    {
        out.push_back(ParseNumber<std::int32_t>(item, where));
    }
    return out;
}

StubValue::StrList StubContext::GetStrList(std::string_view section, std::string_view key) const
{
    return SplitText(GetStr(section, key), ',');
}

StubValue::IntMap StubContext::GetIntDict(std::string_view section, std::string_view key) const
{
    StubValue::IntMap out;
    const std::string where = ValueKey(section, key);
    const std::vector<std::string> items = SplitText(GetStr(section, key), ',');
    // Keys and values alternate, so "a,1,b,2" gives {a:1, b:2} while "a,1,b" has no value for b
    // and throws. Empty text has zero items and passes as an empty map.
    if (items.size() % 2 != 0)
    {
        throw StubError(Engine::Format("[stub]map without a value for its last key: {0}", where));
    }
    for (std::size_t k = 0; k + 1 < items.size(); k += 2)
    {
        out[items[k]] = ParseNumber<std::int32_t>(items[k + 1], where);
    }
    return out;
}

std::int32_t StubContext::GetInt(std::string_view section, std::string_view key, int idx) const
{
    const StubValue::IntList list = GetIntList(section, key);
    // A negative index also gives 0. The whole list is parsed on each call, so a loop over
    // elements is better served by GetIntList.
    return idx >= 0 && static_cast<std::size_t>(idx) < list.size() ? list[idx] : 0;
}

std::int32_t StubContext::GetInt(std::string_view section, std::string_view key,
                                 std::string_view subk) const
{
    const StubValue::IntMap map = GetIntDict(section, key);
    const auto it = map.find(subk);
    return it != map.end() ? it->second : 0;
}

// Answers from the loaded cache, so it needs SetUid first. A section appears when its first key is
// recorded and is gone after DeleteSection.
bool StubContext::HasSection(std::string_view section) const
{
    return keysCache.find(section) != keysCache.end();
}

// ---- the request ----

const StubValue& StubContext::Param(std::string_view key) const
{
    const auto it = request.find(key);
    if (it == request.end())
    {
        throw StubError(Engine::Format("[stub]missing request parameter: {0}", key));
    }
    return it->second;
}

std::string StubContext::ReqStr(std::string_view key) const
{
    const std::string* s = Param(key).Get<std::string>();
    if (s == nullptr)
    {
        throw StubError(Engine::Format("[stub]request parameter is not a text: {0}", key));
    }
    return *s;
}

// The default covers only a missing parameter; one that is present with another type still throws.
// The ReqInt overload with a default works the same way.
std::string StubContext::ReqStr(std::string_view key, std::string_view dflt) const
{
    return request.find(key) == request.end() ? std::string(dflt) : ReqStr(key);
}

std::int32_t StubContext::ReqInt(std::string_view key) const
{
    const std::int64_t* l = Param(key).Get<std::int64_t>();
    if (l == nullptr)
    {
        throw StubError(Engine::Format("[stub]request parameter is not an integer: {0}", key));
    }
    // Keeps the low 32 bits instead of rejecting large values: 4294967295 becomes -1 and
    // 4294967296 becomes 0.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(*l));
}

std::int32_t StubContext::ReqInt(std::string_view key, std::int32_t dflt) const
{
    return request.find(key) == request.end() ? dflt : ReqInt(key);
}

StubValue::IntList StubContext::ReqIntList(std::string_view key) const
{
    StubValue::IntList out;
    const ParseNode* node = Param(key).Get<ParseNodeCopy>();
    // Milder than the other reads: a parameter that is not an array gives an empty list, and
    // elements that are not integers are skipped. A missing parameter still throws in Param.
    if (node == nullptr || node->token != ParseToken::Bracket)
    {
        return out;
    }
    for (const ParseNode& element : node->Children())
    {
        if (element.token == ParseToken::Int)
        {
            out.push_back(static_cast<std::int32_t>(element.Int()));
        }
    }
    return out;
}

// ---- the answer ----

StubContext::Members& StubContext::SectionMembers(std::string_view section)
{
    auto it = FindMember(response, section);
    if (it == response.end() || it->second.Get<std::shared_ptr<Members>>() == nullptr ||
        *it->second.Get<std::shared_ptr<Members>>() == nullptr)
    {
        PutMember(response, section, StubValue(std::make_shared<Members>()));
        // Looked up again because PutMember may have reallocated the vector.
        it = FindMember(response, section);
    }
    return **it->second.Get<std::shared_ptr<Members>>();
}

void StubContext::Send(std::string_view key, const StubValue& value)
{
    Send("_custom", key, value);
}

void StubContext::Send(std::string_view section, std::string_view key, const StubValue& value)
{
    if (section.empty())
    {
        PutMember(response, key, value);
        return;
    }
    PutMember(SectionMembers(section), key, value);
}

// ---- whole sections and the whole record ----

void StubContext::DeleteSection(std::string_view section)
{
    const std::string marked = ":" + std::string(section) + ":";
    // Erases each occurrence with both its colons, so removing b from ":a::b:" leaves ":a:".
    for (std::size_t at; (at = sectionsCache.find(marked)) != std::string::npos;)
    {
        sectionsCache.erase(at, marked.size());
    }
    const auto it = keysCache.find(section);
    if (it != keysCache.end())
    {
        // The cached key list is the only guide to the section's stored values here, so they are
        // deleted before the list is erased.
        for (const auto& [key, tag] : SplitKeyList(it->second))
        {
            Prefs::DeleteKey(ValueKey(section, key));
        }
        keysCache.erase(it);
    }
    Prefs::DeleteKey(KeyListKey(section));
    Prefs::SetString(SectionListKey(), sectionsCache);
    // The marker goes into the section's own map in the answer; keys set later in the same request
    // are added to that same map.
    Send(section, "$delete", StubValue("1"));
}

void StubContext::ForgetAll()
{
    // Works from keysCache, so it removes the sections known since SetUid. The caches are cleared
    // only after the loop that walks them, and the answer is left alone.
    for (const auto& [section, keys] : keysCache)
    {
        for (const auto& [key, tag] : SplitKeyList(keys))
        {
            Prefs::DeleteKey(ValueKey(section, key));
        }
        Prefs::DeleteKey(KeyListKey(section));
    }
    Prefs::DeleteKey(SectionListKey());
    keysCache.clear();
    sectionsCache.clear();
}

void StubContext::ResetData()
{
    ForgetAll();
    InitData();
    // InitData has already sent what it set; sending the record again replaces those members in
    // place and adds "fullSync".
    SendAllData();
}

void StubContext::SendAllData()
{
    for (const auto& [section, keys] : keysCache)
    {
        // Creates the map even when the section lists no keys, so an empty section still appears
        // in the answer.
        SectionMembers(section);
        for (const auto& [key, tag] : SplitKeyList(keys))
        {
            StubValue value;
            // The tag decides which getter fits the stored form. Text that does not parse throws
            // StubError and ends the sync.
            if (tag == kTagStr)
            {
                value = StubValue(GetStr(section, key));
            }
            else if (tag == kTagInt)
            {
                value = StubValue(GetInt(section, key));
            }
            else if (tag == kTagLong)
            {
                value = StubValue(GetLong(section, key));
            }
            else if (tag == kTagIntList)
            {
                value = StubValue(GetIntList(section, key));
            }
            else if (tag == kTagStrList)
            {
                value = StubValue(GetStrList(section, key));
            }
            else if (tag == kTagIntMap)
            {
                value = StubValue(GetIntDict(section, key));
            }
            else
            {
                Debug::LogErrorf("[stub]unknown stored type tag: {0}.{1} ({2})", section, key, tag);
                continue;
            }
            Send(section, key, value);
        }
    }
    // The empty section name puts the flag at the top level, beside the sections.
    Send("", "fullSync", StubValue(true));
}

// Leaves `response` as it is; the next Execute clears it.
std::string StubContext::FormatResponse()
{
    Json json;
    json.BeginObject();
    WriteMembers(json, response);
    json.EndObject();
    return json.ToString();
}

std::string StubContext::Execute(const std::string& msgId, const ParseNode::List& payload)
{
    request.clear();
    response.clear();
    const bool wasConnected = connected;
    if (!connected)
    {
        // Runs before the command, so results sent later replace the synced members of the same
        // name. `connected` is set only after it returns, so a throw here leaves the sync due
        // again.
        SendAllData();
        connected = true;
    }
    ParseNode::IterateNameValues(
        payload,
        [&](std::string_view name, const ParseNode& value)
        {
            // Only object-valued entries are used: "_custom" holds the command's parameters and
            // any other name is taken as a section.
            if (value.token != ParseToken::Brace)
            {
                return;
            }
            if (name == "_custom")
            {
                // A parameter name given twice keeps its last value.
                ParseNode::IterateNameValues(value.Children(),
                                             [&](std::string_view k, const ParseNode& v)
                                             { request[std::string(k)] = StubValue::FromNode(v); });
                return;
            }
            // The client's modified values: stored, not echoed.
            ParseNode::IterateNameValues(value.Children(),
                                         [&](std::string_view k, const ParseNode& v)
                                         { Set(name, k, StubValue::FromNode(v), false); });
        });
    try
    {
        // The concrete context's handler. By now `request` is filled and the client's values are
        // stored, so the getters already see them.
        Execute(msgId);
    }
    catch (...)
    {
        // The full record did not reach the client, so the next answer sends it. What the
        // command stored before it failed is kept.
        connected = wasConnected;
        // Saved on this path too, then rethrown unchanged so the caller can report the failure.
        Prefs::Save();
        throw;
    }
    std::string answer = FormatResponse();
    Prefs::Save();
    return answer;
}

}  // namespace Kv4
