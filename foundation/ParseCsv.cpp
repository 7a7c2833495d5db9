/*
 * Splits CSV text into fields on demand, one per call, without building a table in memory. Read
 * finds the end of the field at the read position, leaves its content in value and token, records
 * in result what followed it, and moves the position past the separator. The getters convert that
 * current field, through the modifier when one is set, so a Read must come before them. The header
 * row goes through the same path first, which leaves the position at the first data record.
 */
#include "foundation/ParseCsv.h"

#include <array>
#include <cstring>

#include "foundation/ParseUtf8.h"

namespace Kv4
{
namespace
{
// The bytes that end a run of ordinary field bytes, outside and inside quotes.
constexpr std::array<bool, 256> MakeStops(bool quoted)
{
    std::array<bool, 256> t{};
    // The NUL is a stop in both tables, so a scan cannot run off the text even inside an unclosed
    // quote.
    t['\0'] = true;
    t['"'] = true;
    if (quoted)
    {
        t['\\'] = true;
    }
    else
    {
        t[','] = true;
        t['\n'] = true;
        t['\r'] = true;
    }
    return t;
}
constexpr std::array<bool, 256> kFieldStops = MakeStops(false);
constexpr std::array<bool, 256> kQuotedStops = MakeStops(true);

// Where the field at `start` ends (its closing comma, line end or the end of the text), and
// how.
const char* FieldEnd(const char* start, ParseCsvResult& r)
{
    // At the end of the text `r` is left as the caller set it, so it must hold EndOfFile
    // beforehand.
    const char* q = start;
    bool quoted = false;
    for (;;)
    {
        // Ordinary bytes are passed over with one table look-up each.
        const auto& stops = quoted ? kQuotedStops : kFieldStops;
        while (!stops[static_cast<unsigned char>(*q)])
        {
            ++q;
        }
        const char c = *q;
        if (c == '\0')
        {
            break;
        }
        if (c == '"')
        {
            // A doubled quote flips the state twice and so stays inside the quotes. In "a""b,c",
            // the comma is therefore field content, not an end.
            quoted = !quoted;
        }
        else if (quoted)
        {
            // The escaped byte is passed over so that \" does not close the quotes. The NUL test
            // keeps the skip from stepping past the end of the text.
            if (c == '\\' && q[1] != '\0')
            {
                ++q;
            }
        }
        else if (c == ',')
        {
            r = ParseCsvResult::Record;
            break;
        }
        else
        {
            r = ParseCsvResult::EndOfRecord;  // a line feed or a carriage return
            break;
        }
        ++q;
    }
    return q;
}
bool EndsField(char c)
{
    return c == ',' || c == '\n' || c == '\r' || c == '\0';
}

// Non-empty ASCII text read without a modifier: the general conversion gives it back byte
// for byte, by a longer way.
bool PlainText(const ParseCsvModifier* modifier, ParseToken token, const ParseValue& value)
{
    return modifier == nullptr && token == ParseToken::Str && value.n > 0 &&
           Utf8::IsAscii(std::string_view(value.s, value.n));
}

// Valid only for a byte that EndsField accepts; any other byte would be taken as a record end.
ParseCsvResult HowFieldEnds(char c)
{
    return c == ','    ? ParseCsvResult::Record
           : c == '\0' ? ParseCsvResult::EndOfFile
                       : ParseCsvResult::EndOfRecord;
}
}  // namespace

ParseCsv::ParseCsv(char* scratch, ParsePos& readPos, ParseCsvModifier* mod)
    : str(scratch), end(readPos), modifier(mod), begin_(readPos)
{
    header.reserve(16);
}

// The body runs before the test, so even empty text gives one header entry.
void ParseCsv::ReadHeader()
{
    static const std::string kNone;
    header.clear();
    do
    {
        Read();
        if (PlainText(modifier, token, value))
        {
            header.emplace_back(value.s, value.n);
        }
        else
        {
            header.push_back(modifier != nullptr ? GetString(kNone) : value.ToString(token, kNone));
        }
    } while (result == ParseCsvResult::Record);
}

void ParseCsv::Read()
{
    // A short row is padded: once its last field is read, further reads give empty text and leave
    // the position and result alone, so the next row's fields are not consumed.
    if (inRow_ && rowEnded_)
    {
        value = ParseValue{};
        str[0] = '\0';
        value.s = str;
        value.n = 0;
        token = ParseToken::Str;
        return;
    }
    // The modifier hears of a new record when its first field is read, not when the previous one
    // ends, so no call follows the last record.
    if (modifier != nullptr && result == ParseCsvResult::EndOfRecord)
    {
        modifier->NextRecord();
    }
    value = ParseValue{};
    token = ParseToken::Stop;
    ParseCsvResult r = ParseCsvResult::EndOfFile;

    const char* const start = end;
    const char first = *start;
    const bool tokenized = first == '"' || (first >= '0' && first <= '9');
    ParsePos tokenEnd = start;
    const char* q = nullptr;
    if (tokenized && first != '"')
    {
        // Most numeric fields are a few digits and the field's end: read as the tokenizer
        // would read them, without its general path.
        std::int64_t acc = 0;
        const char* d = start;
        // Eighteen digits stay below 10^18 and cannot overflow 64 bits. A longer number, or one
        // such as 12.5 that stops at the point, fails the test below and goes to the tokenizer.
        for (int k = 0; k < 18 && *d >= '0' && *d <= '9'; ++k, ++d)
        {
            acc = acc * 10 + (*d - '0');
        }
        if (EndsField(*d))
        {
            value.i = acc;
            token = ParseToken::Int;
            tokenEnd = q = d;
            r = HowFieldEnds(*d);
        }
    }
    if (tokenized && q == nullptr)
    {
        token = Parse::Token(value, str, tokenEnd);
        if (tokenEnd > start && EndsField(*tokenEnd))
        {
            // The token ends the field, so its bytes need no second pass.
            q = tokenEnd;
            r = HowFieldEnds(*tokenEnd);
        }
    }
    garbled_ = nullptr;
    if (q == nullptr)
    {
        q = FieldEnd(start, r);
        if (tokenized && first != '"')
        {
            // The field began with a digit but its token did not stop at a separator. The place is
            // kept for CheckNumber, and the next read clears it.
            garbled_ = start;
            garbledLength_ = static_cast<std::size_t>(q - start);
        }
    }
    const char* fieldEnd = q;
    // CR LF counts as one record end; otherwise the line feed would be read as an extra empty
    // record. The field's length is taken from fieldEnd, before this step.
    if (r == ParseCsvResult::EndOfRecord && q[0] == '\r' && q[1] == '\n')
    {
        ++q;
    }
    if (tokenized)
    {
        if (tokenEnd > q)
        {
            q = tokenEnd;
        }
    }
    else
    {
        // Raw text is viewed where it stands, not cut in place, so the text itself stays intact
        // and a saved position can be read again.
        value.s = start;
        value.n = static_cast<std::size_t>(fieldEnd - start);
        token = ParseToken::Str;
    }

    if (*q == '\0')
    {
        r = ParseCsvResult::EndOfFile;
    }
    else if (r != ParseCsvResult::EndOfFile)
    {
        ++q;
        // A final line break reports EndOfFile, so "a,b\n" does not yield an empty record after b.
        if (*q == '\0')
        {
            r = ParseCsvResult::EndOfFile;
        }
    }
    result = r;
    end = q;
    rowEnded_ = inRow_ && r != ParseCsvResult::Record;
}

void ParseCsv::Skip()
{
    // The modifier still processes a skipped field, though its output is dropped. A garbled number
    // is not reported here.
    Read();
    if (modifier != nullptr)
    {
        std::string ignored;
        modifier->GetModifiedRecordValue(*this, ignored, std::string());
    }
}

ParseCsv::State ParseCsv::SaveState() const
{
    return State{Position(), result};
}

void ParseCsv::RestoreState(const State& state)
{
    // Clamped without measuring the whole text, which a table read never needs otherwise.
    end = begin_ + strnlen(begin_, state.position);
    result = state.result;
    token = ParseToken::Stop;
    value = ParseValue{};
}

void ParseCsv::CheckNumber()
{
    if (garbled_ == nullptr || !onGarbledNumber)
    {
        return;
    }
    int line = 1;
    for (const char* p = begin_; p < garbled_; ++p)
    {
        line += *p == '\n' ? 1 : 0;
    }
    const std::string_view field(garbled_, garbledLength_);
    // Cleared before the callback, so a second getter on the same field does not report it again.
    garbled_ = nullptr;
    onGarbledNumber(line, field);
}

float ParseCsv::GetFloat(float dv)
{
    CheckNumber();
    return modifier ? Modified(dv, dv) : value.ToFloat(token, dv);
}
double ParseCsv::GetDouble(double dv)
{
    CheckNumber();
    return modifier ? Modified(dv, dv) : value.ToDouble(token, dv);
}
std::uint8_t ParseCsv::GetByte(std::uint8_t dv)
{
    CheckNumber();
    return modifier ? Modified(dv, dv) : value.ToByte(token, dv);
}
std::int16_t ParseCsv::GetShort(std::int16_t dv)
{
    CheckNumber();
    return modifier ? Modified(dv, dv) : value.ToShort(token, dv);
}
std::int32_t ParseCsv::GetInt(std::int32_t dv)
{
    CheckNumber();
    return modifier ? Modified(dv, dv) : value.ToInt(token, dv);
}
std::int64_t ParseCsv::GetLong(std::int64_t dv)
{
    CheckNumber();
    return modifier ? Modified(dv, dv) : value.ToLong(token, dv);
}
// Unlike the numeric getters and GetBool, this one skips CheckNumber, so digit-led text is read
// without a report.
std::string ParseCsv::GetString(const std::string& dv)
{
    if (PlainText(modifier, token, value))
    {
        return std::string(value.s, value.n);
    }
    return modifier ? Modified(dv, dv) : value.ToString(token, dv);
}
bool ParseCsv::GetBool(bool dv)
{
    CheckNumber();
    return modifier ? Modified(dv, dv) : value.ToBool(token, dv);
}

void Parse::CsvText(const std::string& s, ParseCsvModifier* modifier, const ParseCsvMethod& method)
{
    Text(s,
         [&](char* str, ParsePos& end)
         {
             ParseCsv csv(str, end, modifier);
             csv.ReadHeader();
             method(csv);
         });
}

void Parse::CsvText(const std::string& s, ParseCsvModifier* modifier,
                    const ParseCsvColumnAction& action)
{
    Text(s,
         [&](char* str, ParsePos& end)
         {
             ParseCsv csv(str, end, modifier);
             csv.ReadHeader();
             for (std::size_t k = 0; k < csv.header.size(); ++k)
             {
                 // The loop does not move the reader itself; the action does its own reads and
                 // starts where the previous column's action left off.
                 action(csv.header[k], csv);
             }
         });
}

}  // namespace Kv4
