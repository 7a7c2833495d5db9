#pragma once
// Per-cell tuning hooks of the stand-alone CSV reader: told when a row starts, then shown every
// cell with its column name, answering the text to keep. The server tuning overlay implements it.

#include <string>
#include <string_view>

namespace Kv4
{
class CsvTuner
{
public:
    virtual ~CsvTuner() = default;

    // Called before the first cell of every data row.
    virtual void OnRow() = 0;
    // Called for every cell of the row in order; returns the text to keep.
    virtual std::string OnValue(std::string_view column, std::string value) = 0;

protected:
    CsvTuner() = default;
    CsvTuner(const CsvTuner&) = default;
    CsvTuner& operator=(const CsvTuner&) = default;
};

}  // namespace Kv4
