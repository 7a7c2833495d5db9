#pragma once
// Typed reader of the game's CSV tables. The first row names the columns; after it the caller
// reads one field at a time with a typed call that names a default. A field that begins with a
// double quote or a digit goes through the tokenizer (quoted text unescaped, numbers
// converted); any other field is raw text. An optional modifier sees every field and may
// substitute its value (the server tuning overlay changes single cells that way).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Parse.h"
#include "foundation/ParseValue.h"

namespace Kv4
{
// How the last field ended.
enum class ParseCsvResult : std::int32_t
{
    EndOfFile = 0,    // end of text
    Record = 1,       // a comma: more fields follow on this row
    EndOfRecord = 2,  // a line end
};

class ParseCsv;

// Sees every field of a table; must always produce the value: its own substitute, or the
// reader's current field converted with the default.
class ParseCsvModifier
{
public:
    virtual ~ParseCsvModifier() = default;

    // Called before the first field of every row after the header.
    virtual void NextRecord() = 0;
    virtual void GetModifiedRecordValue(ParseCsv& reader, float& value, float dv) = 0;
    virtual void GetModifiedRecordValue(ParseCsv& reader, double& value, double dv) = 0;
    virtual void GetModifiedRecordValue(ParseCsv& reader, std::uint8_t& value, std::uint8_t dv) = 0;
    virtual void GetModifiedRecordValue(ParseCsv& reader, std::int16_t& value, std::int16_t dv) = 0;
    virtual void GetModifiedRecordValue(ParseCsv& reader, std::int32_t& value, std::int32_t dv) = 0;
    virtual void GetModifiedRecordValue(ParseCsv& reader, std::int64_t& value, std::int64_t dv) = 0;
    virtual void GetModifiedRecordValue(ParseCsv& reader, std::string& value,
                                        const std::string& dv) = 0;
    virtual void GetModifiedRecordValue(ParseCsv& reader, bool& value, bool dv) = 0;

protected:
    ParseCsvModifier() = default;
    ParseCsvModifier(const ParseCsvModifier&) = default;
    ParseCsvModifier& operator=(const ParseCsvModifier&) = default;
};

// Valid only inside the callback of Parse::CsvText that created it.
class ParseCsv
{
public:
    // Where the reader stands and how the last field ended; restoring it in a second read of
    // the same text resumes at the same field (commodity rows are re-read in place that way).
    struct State
    {
        std::size_t position = 0;  // bytes from the start of the text
        ParseCsvResult result = ParseCsvResult::EndOfFile;
    };

    ParseCsv(char* scratch, ParsePos& readPos, ParseCsvModifier* mod);

    char* str;
    ParsePos& end;
    ParseCsvModifier* modifier;
    std::vector<std::string> header;  // an empty column name is the empty text
    ParseToken token = ParseToken::Stop;
    ParseValue value;
    ParseCsvResult result = ParseCsvResult::EndOfFile;

    void ReadHeader();
    // Moves to the next field.
    void Read();
    bool done() const { return result == ParseCsvResult::EndOfFile; }
    // Reads the next field and drops it, passing it to the modifier first.
    void Skip();
    // Calls `action` with each header column name in order.
    // (A template, so that the per-field call of a table reader is inlined.)
    template <class Action>
    void ReadAll(Action&& action)
    {
        inRow_ = padShortRows;
        rowEnded_ = false;
        for (std::size_t k = 0; k < header.size(); ++k)
        {
            action(header[k]);
        }
        inRow_ = false;
        rowEnded_ = false;
    }
    // When set, a row that ends before its last column (a blank line among them) gives empty
    // cells for the rest of ReadAll's columns, so the next row is not read into this one.
    // Off by default: a plain reader does not realign fields with rows.
    bool padShortRows = false;
    // Called when a typed number read meets a field of digits followed by other bytes ("1x0"):
    // the number it gives is not what the table holds. Lines count from 1.
    std::function<void(int line, std::string_view field)> onGarbledNumber;

    State SaveState() const;
    // Clamped to the text; the current field is cleared.
    void RestoreState(const State& state);
    std::size_t Position() const { return static_cast<std::size_t>(end - begin_); }

    float GetFloat(float dv);
    double GetDouble(double dv);
    std::uint8_t GetByte(std::uint8_t dv);
    std::int16_t GetShort(std::int16_t dv);
    std::int32_t GetInt(std::int32_t dv);
    std::int64_t GetLong(std::int64_t dv);
    std::string GetString(const std::string& dv = {});
    bool GetBool(bool dv);

    float ReadFloat(float dv) { return Read(), GetFloat(dv); }
    double ReadDouble(double dv) { return Read(), GetDouble(dv); }
    std::uint8_t ReadByte(std::uint8_t dv) { return Read(), GetByte(dv); }
    std::int16_t ReadShort(std::int16_t dv) { return Read(), GetShort(dv); }
    std::int32_t ReadInt(std::int32_t dv) { return Read(), GetInt(dv); }
    std::int64_t ReadLong(std::int64_t dv) { return Read(), GetLong(dv); }
    std::string ReadString(const std::string& dv = {}) { return Read(), GetString(dv); }
    bool ReadBool(bool dv) { return Read(), GetBool(dv); }

    // Reads the next field into `v`, with v's current value as the default.
    template <class T>
    void Read(T& v)
    {
        const T dv = v;
        Read(v, dv);
    }
    void Read(float& v, float dv) { v = ReadFloat(dv); }
    void Read(double& v, double dv) { v = ReadDouble(dv); }
    void Read(std::uint8_t& v, std::uint8_t dv) { v = ReadByte(dv); }
    void Read(std::int16_t& v, std::int16_t dv) { v = ReadShort(dv); }
    void Read(std::int32_t& v, std::int32_t dv) { v = ReadInt(dv); }
    void Read(std::int64_t& v, std::int64_t dv) { v = ReadLong(dv); }
    void Read(std::string& v, const std::string& dv) { v = ReadString(dv); }
    void Read(bool& v, bool dv) { v = ReadBool(dv); }

private:
    template <class T>
    T Modified(T converted, const T& dv)
    {
        T v = converted;
        modifier->GetModifiedRecordValue(*this, v, dv);
        return v;
    }

    // Reports the current field to onGarbledNumber, once, when it is garbled.
    void CheckNumber();

    // The current field when it begins with a digit and the number does not end it.
    const char* garbled_ = nullptr;
    std::size_t garbledLength_ = 0;
    // Set by ReadAll: the row's cells are being read, and whether its line already ended.
    bool inRow_ = false;
    bool rowEnded_ = false;
    ParsePos begin_;
};

}  // namespace Kv4
