#pragma once
// One section of a synchronised dataset, named by a type word and an id joined by "_"
// ("chapter_12": type "chapter", id "12"; "profile": no type, id "profile"). Game code reads
// the player's record and the tuning through the typed Get calls and writes local changes with
// Set, which marks the cell, the section and the dataset so the next command carries them.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "services/DataCells.h"
#include "services/DataValue.h"

namespace Kv4
{
class Dataset;
class Json;

class DataSection
{
public:
    using Values = DataCells;

    // Sections are made by their dataset (Dataset::CreateSection).
    DataSection(std::string fullName, Dataset* owner);
    DataSection(const DataSection&) = delete;
    DataSection& operator=(const DataSection&) = delete;

    std::string name;
    std::string id;
    std::optional<std::string> type;  // none when the name has no "_"
    bool deleted = false;
    bool modified = false;
    Dataset* dataset = nullptr;  // cleared once the dataset drops the section
    Values values;
    std::int32_t ts = 0;

    // ---- writes ----
    void Set(std::string_view key, std::string_view text);
    void Set(std::string_view key, const char* text) { Set(key, std::string_view(text)); }
    void Set(std::string_view key, std::int64_t v);
    void Set(std::string_view key, std::int32_t v) { Set(key, static_cast<std::int64_t>(v)); }
    void Set(std::string_view key, bool v) { Set(key, static_cast<std::int64_t>(v ? 1 : 0)); }
    void Set(std::string_view key, double v);
    void Set(std::string_view key, float v) { Set(key, static_cast<double>(v)); }
    // Lists and maps are kept by reference and always marked.
    void Set(std::string_view key, std::shared_ptr<DataValue::IntList> list);
    void Set(std::string_view key, std::shared_ptr<DataValue::StrList> list);
    void Set(std::string_view key, std::shared_ptr<DataValue::IntMap> map);
    void Set(std::string_view key, std::shared_ptr<DataValue::StrMap> map);
    DataValue& GetOrCreate(std::string_view key);
    // Local only: a removal is never sent.
    void Delete(std::string_view key);

    // ---- reads (no flag changes; a missing key never creates a cell) ----
    DataValue* Get(std::string_view key);
    const DataValue* Get(std::string_view key) const;
    bool IsEmpty(std::string_view key) const;
    // Output starts as the default. A number becomes its text only with a default; with none
    // the output stays none.
    bool Get(std::string_view key, std::optional<std::string>& out,
             const std::optional<std::string>& dv) const;
    // The same with a default that is a text, so numbers read as their text.
    bool Get(std::string_view key, std::string& out, std::string_view dv = {}) const;
    bool Get(std::string_view key, std::int64_t& out, std::int64_t dv = 0) const;
    bool Get(std::string_view key, std::int32_t& out, std::int32_t dv = 0) const;
    bool Get(std::string_view key, double& out, double dv = 0) const;
    bool Get(std::string_view key, float& out, float dv = 0) const;
    bool Get(std::string_view key, bool& out, bool dv = false) const;
    // Append to the caller's container.
    bool Get(std::string_view key, std::vector<std::int32_t>& out) const;
    bool Get(std::string_view key, std::vector<std::string>& out) const;
    // Add to the caller's map; a node list with an odd count logs "Invalid MAP: {0}" and adds
    // nothing (the stored list loses its comma nodes on the first read).
    bool Get(std::string_view key, std::map<std::string, std::int32_t>& out);
    bool Get(std::string_view key, std::map<std::string, std::int64_t>& out);
    bool Get(std::string_view key, std::map<std::int32_t, std::string>& out);
    bool Get(std::string_view key, std::map<std::string, std::string>& out) const;

    // Writes the modified cells as members (the writer's object is the caller's) and clears
    // the flags; nothing when the section is not modified.
    void Save(Json& json);

private:
    template <class Map, class Convert>
    bool ReadNumericMap(std::string_view key, Map& out, Convert convert);
    void MarkCell(std::string_view key, DataType t, DataValue::Box v);
};

}  // namespace Kv4
