#pragma once
// One player of the offline stub server: that player's dataset sections kept in the device's
// preference store, and the dataset protocol spoken over them (the first answer a full sync,
// later answers what changed). Abstract: a concrete context gives a new player's record and
// handles each command. An offline development tool; nothing here is reachable from outside
// the process. Main thread.
//
// Stored record per player id: id + ":sectnames" lists the sections as ":a::b:"; id + ":" +
// section + ":keynames" lists the keys with their type tags as ":c-i::n-s:"; id + "." +
// section + "." + key holds the value. Names holding ":", "-" or "," and list texts holding
// "," would corrupt those lists, so they are refused with an error line.

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "foundation/ParseNode.h"

namespace Kv4
{
// A stored text that is not a number, or a request parameter that is missing or of another
// type: raised to the caller of the read.
class StubError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class StubValue;
// Members in the order they were put.
using StubMembers = std::vector<std::pair<std::string, StubValue>>;

// A value of a request, of the stored record or of an answer.
class StubValue
{
public:
    using IntList = std::vector<std::int32_t>;
    using StrList = std::vector<std::string>;
    using IntMap = std::map<std::string, std::int32_t, std::less<>>;
    // A request's parsed value (an array or an object node); a map of name to value.
    using Data =
        std::variant<std::monostate, std::string, std::int32_t, std::int64_t, double, bool, IntList,
                     StrList, IntMap, ParseNodeCopy, std::shared_ptr<StubMembers>>;

    StubValue() = default;
    StubValue(std::nullptr_t) {}
    StubValue(std::string v) : data(std::move(v)) {}
    StubValue(std::string_view v) : data(std::string(v)) {}
    StubValue(const char* v) : data(std::string(v != nullptr ? v : "")) {}
    StubValue(std::int32_t v) : data(v) {}
    StubValue(std::int64_t v) : data(v) {}
    StubValue(double v) : data(v) {}
    StubValue(bool v) : data(v) {}
    StubValue(IntList v) : data(std::move(v)) {}
    StubValue(StrList v) : data(std::move(v)) {}
    StubValue(IntMap v) : data(std::move(v)) {}
    StubValue(ParseNodeCopy v) : data(std::move(v)) {}
    StubValue(std::shared_ptr<StubMembers> v) : data(std::move(v)) {}

    // A parse-tree value: text, integer, double, or the node itself for arrays and objects.
    // The bare words true, false and null read as a bool and as null.
    static StubValue FromNode(const ParseNode& node);

    bool IsNull() const { return std::holds_alternative<std::monostate>(data); }
    template <class T>
    const T* Get() const
    {
        return std::get_if<T>(&data);
    }
    // "<null>", "string", "int", "long", "double", "bool", "int list", ...
    const char* TypeName() const;
    // The value as a log line shows it.
    std::string Describe() const;

    Data data;
};

class StubContext
{
public:
    using Members = StubMembers;

    virtual ~StubContext() = default;
    StubContext(const StubContext&) = delete;
    StubContext& operator=(const StubContext&) = delete;

    // The "_custom" parameters of the request being handled.
    std::map<std::string, StubValue, std::less<>> request;
    // What the answer will carry: section name to a map of key to value, "_custom" to a map,
    // and top-level flags.
    Members response;
    std::string uid;
    std::string sectionsCache;
    // The full record has been sent once.
    bool connected = false;
    std::map<std::string, std::string, std::less<>> keysCache;

    // Loads the stored lists of that player; a player with none is new and gets InitData.
    void SetUid(std::string_view id);
    // Answers one request (the payload's name and value nodes) with the answer payload text,
    // and saves the preference store so the record survives a restart.
    std::string Execute(const std::string& msgId, const ParseNode::List& payload);

    // ---- the stored record ----
    // Refused (logged) for a null value, a double, a bool or a parsed object.
    void Set(std::string_view section, std::string_view key, const StubValue& value,
             bool send = true);
    // Entry `k` of a text-to-integer map value.
    void Set(std::string_view section, std::string_view key, std::string_view k,
             std::int32_t amount);
    void Inc(std::string_view section, std::string_view key, std::int32_t amount);
    void Inc(std::string_view section, std::string_view key, std::int64_t amount);
    void Inc(std::string_view section, std::string_view key, std::string_view k,
             std::int32_t amount);

    std::string GetStr(std::string_view section, std::string_view key) const;
    std::int32_t GetInt(std::string_view section, std::string_view key) const;
    std::int64_t GetLong(std::string_view section, std::string_view key) const;
    StubValue::IntList GetIntList(std::string_view section, std::string_view key) const;
    StubValue::StrList GetStrList(std::string_view section, std::string_view key) const;
    StubValue::IntMap GetIntDict(std::string_view section, std::string_view key) const;
    // Element `idx` of the integer list; 0 past its end.
    std::int32_t GetInt(std::string_view section, std::string_view key, int idx) const;
    // The map entry; 0 when absent.
    std::int32_t GetInt(std::string_view section, std::string_view key,
                        std::string_view subk) const;
    bool HasSection(std::string_view section) const;

    // ---- the request ----
    std::string ReqStr(std::string_view key) const;
    std::string ReqStr(std::string_view key, std::string_view dflt) const;
    std::int32_t ReqInt(std::string_view key) const;
    std::int32_t ReqInt(std::string_view key, std::int32_t dflt) const;
    StubValue::IntList ReqIntList(std::string_view key) const;

    // ---- the answer ----
    // Under "_custom".
    void Send(std::string_view key, const StubValue& value);
    // Into the section's map; at the top level when `section` is empty.
    void Send(std::string_view section, std::string_view key, const StubValue& value);

    // The answer tells the dataset to remove the section ("$delete").
    void DeleteSection(std::string_view section);
    // Forgets the whole record, writes the initial one again and sends it all.
    void ResetData();
    // Puts the whole stored record into the answer with "fullSync".
    void SendAllData();

    std::string FormatResponse();

protected:
    StubContext() = default;

    // Writes the initial record of a new player with the Set operations.
    virtual void InitData() = 0;
    // Handles one command: reads `request`, changes the record, puts results into the answer.
    virtual void Execute(const std::string& msgId) = 0;

private:
    std::string ValueKey(std::string_view section, std::string_view key) const;
    std::string KeyListKey(std::string_view section) const;
    std::string SectionListKey() const;
    void UpdateCache(std::string_view section, std::string_view key, std::string_view tag);
    Members& SectionMembers(std::string_view section);
    const StubValue& Param(std::string_view key) const;
    // The keys of a stored key list as (key, tag).
    static std::vector<std::pair<std::string, std::string>> SplitKeyList(const std::string& list);
    void ForgetAll();
};

}  // namespace Kv4
