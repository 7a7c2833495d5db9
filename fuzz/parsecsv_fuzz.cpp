// libFuzzer target for the typed CSV table reader: every built-in table and every tuned cell
// goes through it. Build by hand, e.g.
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I.. parsecsv_fuzz.cpp \
//     ../foundation/Parse*.cpp ../foundation/Json.cpp ../foundation/Debug.cpp \
//     ../platform/engine/{Console,Format,NumberText}.cpp -o parsecsv_fuzz

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/ParseCsv.h"
#include "platform/engine/Console.h"

// Treats the raw input bytes as CSV text and drives the reader over them in three passes. The
// first mixes typed reads and skips and saves the reader's state on the way, the second resumes
// from that state in a new reader, and the third uses the overload that hands over a column name
// with the reader. Results are thrown away, so only a crash, a hang or a sanitizer report counts
// as a finding. The initializer silences the console before the first input runs.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Engine::Console::SetQuiet(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Declared outside the callbacks because it is filled by the reader of the first pass and used
    // by the reader of the second.
    Kv4::ParseCsv::State saved;
    bool haveSaved = false;
    Kv4::Parse::CsvText(text, nullptr,
                        [&](Kv4::ParseCsv& csv)
                        {
                            int column = 0;
                            // The loop cap ends the pass even if done() stays false on some input.
                            for (int loops = 0; loops < 100000 && !csv.done(); ++loops)
                            {
                                // Taken once, after the string, int and float reads and before the
                                // bool read. Input that is done in three reads or fewer saves
                                // nothing, and the second pass is left out.
                                if (!haveSaved && loops == 3)
                                {
                                    saved = csv.SaveState();
                                    haveSaved = true;
                                }
                                // The kind of read follows the number of calls, not the table's
                                // columns: call 8, counted from 0, gives 8 % 6 = 2 and reads a
                                // float whatever the cell holds.
                                switch (column++ % 6)
                                {
                                    case 0:
                                        (void)csv.ReadString("d");
                                        break;
                                    case 1:
                                        (void)csv.ReadInt(1);
                                        break;
                                    case 2:
                                        (void)csv.ReadFloat(1);
                                        break;
                                    case 3:
                                        (void)csv.ReadBool(true);
                                        break;
                                    case 4:
                                        (void)csv.ReadLong(2);
                                        break;
                                    default:
                                        csv.Skip();
                                        break;
                                }
                            }
                        });
    if (haveSaved)
    {
        Kv4::Parse::CsvText(text, nullptr,
                            [&](Kv4::ParseCsv& csv)
                            {
                                // The text must be the one the state was saved from, which is why
                                // both passes use the same string.
                                csv.RestoreState(saved);
                                for (int loops = 0; loops < 1000 && !csv.done(); ++loops)
                                {
                                    (void)csv.ReadDouble(0);
                                }
                            });
    }
    Kv4::Parse::CsvText(text, nullptr,
                        [](const std::string& column, Kv4::ParseCsv& csv)
                        { (void)(column + csv.ReadString()); });
    return 0;
}
