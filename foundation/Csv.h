#pragma once
// A streaming CSV writer: records of values appended to one growing text, commas placed
// between the fields of a record.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace Kv4
{
namespace CsvText
{
// Appends `text` in double quotes, with a backslash before every double quote and backslash
// inside it, so that both table readers take the value back as one field.
void AppendQuoted(std::string& out, std::string_view text);
// The reversible text of a double: 15 significant digits when they read back to the same
// value, 17 otherwise; "NaN", "Infinity", "-Infinity".
void AppendDouble(std::string& out, double value);
}  // namespace CsvText

class Csv
{
public:
    // A value of any kind the writer takes; monostate stands for null (an empty field).
    using Cell = std::variant<std::monostate, bool, std::int64_t, double, std::string>;
    using Grid = std::vector<std::vector<Cell>>;

    Csv() { _buf.reserve(2048); }

    Csv& BeginRecord();
    Csv& Value(long long v);
    Csv& Value(double v);
    Csv& Value(bool v);
    // Null or empty text writes an empty field.
    Csv& Value(std::string_view v);
    Csv& Value(const char* v)
    {
        return v == nullptr ? Value(std::string_view()) : Value(std::string_view(v));
    }
    Csv& Value(const std::string& v) { return Value(std::string_view(v)); }
    Csv& Value(float v) { return Value(static_cast<double>(v)); }
    template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> &&
             !std::is_same_v<T, long long>) Csv& Value(T v)
    {
        return Value(static_cast<long long>(v));
    }
    Csv& Value(const Cell& v);
    Csv& Value(std::nullptr_t) { return Value(Cell{}); }

    // One record per row, each row's values in column order.
    Csv& Values(const Grid& grid);
    // One record per column, its values in row order; a short row gives empty fields.
    Csv& Transpose(const Grid& grid);

    Csv& Clear();
    const std::string& ToString() const { return _buf; }

private:
    void Separate();

    std::string _buf;
    std::size_t _num = 0;
};

}  // namespace Kv4
