#pragma once
// The server tuning overlay of one table read: the "tun" sections of the tuning dataset that
// name the table replace single cells, found by a row key made of the row's first cells and
// the header's column name. Rows and columns the server does not name read as in the file;
// the header row is never touched. One overlay serves exactly one read.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "foundation/CsvTuner.h"
#include "foundation/ParseCsv.h"

namespace Kv4
{
class Dataset;

struct MetaCsvTunerCookie
{
    std::string index;
    std::int32_t count = 0;
};

class MetaCsvTuner final : public CsvTuner, public ParseCsvModifier
{
public:
    // Reads the tuning dataset once; a null dataset gives a disabled overlay.
    MetaCsvTuner(const Dataset* data, std::string_view file);

    bool enabled = false;
    std::string index;
    std::int32_t indexCount = 1;
    // Row key -> column name -> replacement text.
    std::unordered_map<std::string, std::unordered_map<std::string, std::string>> data;
    std::int32_t currentIndexCount = 0;
    std::string currentIndex;
    bool isHeaderComplete = false;

    // ---- the stand-alone reader's interface ----
    void OnRow() override;
    std::string OnValue(std::string_view column, std::string value) override;

    // ---- the table reader's interface ----
    void NextRecord() override;
    // The replacement of the cell the reader has just read, or none.
    std::optional<std::string> GetModifiedRecordValue(ParseCsv& p);
    void GetModifiedRecordValue(ParseCsv& p, float& value, float dv) override;
    void GetModifiedRecordValue(ParseCsv& p, double& value, double dv) override;
    void GetModifiedRecordValue(ParseCsv& p, std::uint8_t& value, std::uint8_t dv) override;
    void GetModifiedRecordValue(ParseCsv& p, std::int16_t& value, std::int16_t dv) override;
    void GetModifiedRecordValue(ParseCsv& p, std::int32_t& value, std::int32_t dv) override;
    void GetModifiedRecordValue(ParseCsv& p, std::int64_t& value, std::int64_t dv) override;
    void GetModifiedRecordValue(ParseCsv& p, std::string& value, const std::string& dv) override;
    void GetModifiedRecordValue(ParseCsv& p, bool& value, bool dv) override;

    // A replacement text in the invariant culture; text of another form logs
    // "Unexpected {0} tuning value '{1}'" and gives the default.
    template <class T>
    static T ParseTuning(const std::string& text, T dv);

    void GetCookie(MetaCsvTunerCookie& cookie) const;
    void SetCookie(const MetaCsvTunerCookie& cookie);

private:
    void AppendKey(std::string_view cell);
};

}  // namespace Kv4
