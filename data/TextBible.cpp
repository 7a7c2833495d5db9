/*
 * Loads the text tables into one map per volume and answers every lookup from those maps. Awake
 * registers the first instance and chooses the culture, which also fills the set of supported
 * languages. Start then calls Load, which needs that set to pick each table name, so this order
 * must hold. Each table goes through ReadVolumeTable into Bible::Initialize, which reports bad
 * rows and carries on. GetText, FormatText and TryGetUnmodifiedText all go through Lookup, where
 * markers replace whatever is absent or empty. The static Text and the MetaText hook reach the
 * same lookups through the registered instance.
 */
#include "data/TextBible.h"

#include <exception>

#include "data/MetaText.h"
#include "foundation/Debug.h"
#include "platform/engine/ContentFaults.h"
#include "platform/engine/Resources.h"
#include "services/DeviceHelper.h"
#include "services/Meta.h"
#include "services/MetaCsvTuner.h"

namespace
{
// The cultures the platform knows; any other name gives the invariant culture.
const TextBible::Culture kCultures[] = {
    {"en-US", {".", ","}, "M/d/yyyy"},   {"en-GB", {".", ","}, "dd/MM/yyyy"},
    {"de-DE", {",", "."}, "dd.MM.yyyy"}, {"fr-FR", {",", "\u202f"}, "dd/MM/yyyy"},
    {"es-ES", {",", "."}, "d/M/yyyy"},   {"it-IT", {",", "."}, "dd/MM/yyyy"},
    {"pt-BR", {",", "."}, "dd/MM/yyyy"}, {"pt-PT", {",", "\u00a0"}, "dd/MM/yyyy"},
    {"nl-NL", {",", "."}, "d-M-yyyy"},   {"ru-RU", {",", "\u00a0"}, "dd.MM.yyyy"},
    {"ja-JP", {".", ","}, "yyyy/MM/dd"}, {"ko-KR", {".", ","}, "yyyy-MM-dd"},
    {"zh-CN", {".", ","}, "yyyy/M/d"},   {"tr-TR", {",", "."}, "d.MM.yyyy"},
};

// The search resumes behind the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty: an empty pattern matches at every position and the
// loop would not end.
void ReplaceAll(std::string& s, std::string_view from, std::string_view to)
{
    std::size_t at = 0;
    while ((at = s.find(from, at)) != std::string::npos)
    {
        s.replace(at, from.size(), to);
        at += to.size();
    }
}

// Keeps only the last two decimal digits of a non-negative number: 7 gives "07", 123 gives "23".
std::string TwoDigits(int v)
{
    return std::string{static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)};
}

// Reads the volume table "text/<table>.csv" into `bible`; false when there is no such table.
bool ReadVolumeTable(const std::string& table, bool withTuning, TextBible::Bible& bible)
{
    // Set before the load, because the faults raised while reading name this file. When LoadText
    // tries a second table for the same volume, the name is overwritten.
    bible.file = "text/" + table + ".csv";
    const std::optional<std::string> text = Engine::Resources::LoadText(bible.file);
    if (!text)
    {
        return false;
    }
    Kv4::Meta::CheckTableText(bible.file, *text);
    const Kv4::Meta* hub = Kv4::Meta::Instance();
    const Kv4::Dataset* tuning = hub != nullptr ? hub->tuningData.get() : nullptr;
    const Kv4::Parse::ParseCsvMethod method = [&](Kv4::ParseCsv& csv) { bible.Initialize(csv); };
    // The overlay is keyed by the table actually opened, so a localised table is tuned under its
    // suffixed name.
    if (withTuning && tuning != nullptr)
    {
        Kv4::MetaCsvTuner tuner(tuning, table);
        Kv4::Parse::CsvText(*text, &tuner, method);
    }
    else
    {
        Kv4::Parse::CsvText(*text, nullptr, method);
    }
    // Set even when Initialize stopped at a parse error, since it catches that itself. A partly
    // read table therefore counts as read and does not trigger the English fallback in LoadText.
    bible.initialized = true;
    return true;
}

}  // namespace

// ---- Bible -----------------------------------------------------------------------------

void TextBible::Bible::Initialize(Kv4::ParseCsv& csv)
{
    // Declared outside the try block so that the catch can name the last key reached.
    std::string key;
    // Rows are counted from the header's line; a text volume keeps each row on one line.
    int line = 1;
    // Captures `line` by reference, so each report carries the line of the row being read at that
    // moment.
    const auto fault = [&](const std::string& what)
    {
        Engine::ContentFaults::Report(Engine::Format("{0} line {1}", file, line), what);
        ++errorCount;
    };
    try
    {
        while (!csv.done())
        {
            ++line;
            // Without this, a row that has no key cell would be taken for another row of the
            // previous key.
            key.clear();
            std::string text;
            csv.ReadAll(
                [&](const std::string& column)
                {
                    if (column == "key")
                    {
                        key = csv.ReadString({});
                    }
                    else if (column == "text")
                    {
                        text = csv.ReadString({});
                    }
                    else
                    {
                        csv.Skip();
                    }
                });
            // ReadAll takes one cell per header column; a result still at Record afterwards means
            // the row goes on.
            if (csv.result == Kv4::ParseCsvResult::Record)
            {
                // A text with an unquoted comma: the row is reported where it stands and the
                // rest of it dropped, so the rows after it are still read as themselves.
                fault(Engine::Format("'{0}' has a row with more fields than its {1} columns "
                                     "(key '{2}'; a text with a comma must be quoted)",
                                     name, csv.header.size(), key));
                while (csv.result == Kv4::ParseCsvResult::Record)
                {
                    csv.Skip();
                }
                continue;
            }
            // A keyless row at the very end of the table, such as a trailing blank line, is
            // dropped silently. Anywhere earlier it is reported.
            if (key.empty())
            {
                if (!csv.done())
                {
                    fault(Engine::Format("'{0}' contains a null or empty key", name));
                }
                continue;
            }
            // The first row of a key wins; the later one is reported with both texts and dropped.
            if (const auto it = content.find(key); it != content.end())
            {
                fault(Engine::Format("'{0}' contains a duplicate key {1}.\n value: '{2}', "
                                     "duplicate: '{3}",
                                     name, key, it->second, text));
                continue;
            }
            // An empty text is kept as empty: it must not end the volume and lose every
            // later text. Lookups of it give the empty-field marker.
            ReplaceAll(text, "<br>", "\n");
            ReplaceAll(text, "<quot>", "\"");
            // The table holds a backslash followed by the letter n here, two characters that
            // become one line break.
            ReplaceAll(text, "\\n", "\n");
            ReplaceAll(text, "\\\"", "\"");
            // The map and keys_ grow together and only here, so both hold the same keys and
            // GetKeys keeps the reading order that the map loses.
            content.emplace(key, std::move(text));
            keys_.push_back(key);
        }
    }
    catch (const std::exception&)
    {
        // An exception ends the volume at this row. The rows stored before it stay usable.
        fault(Engine::Format("Parse error in {0}: last key = '{1}'", name, key));
    }
}

// `text` is left untouched on a miss. The separate result lets Lookup tell an absent key from an
// empty text.
bool TextBible::Bible::GetText(const std::string& key, std::string& text) const
{
    const auto it = content.find(key);
    if (it == content.end())
    {
        return false;
    }
    text = it->second;
    return true;
}

// ---- markers ---------------------------------------------------------------------------

std::string TextBible::MissingVolume(std::string_view volume)
{
    return "#### MISSING VOLUME " + std::string(volume);
}

std::string TextBible::MissingKey(std::string_view volume, std::string_view key)
{
    const std::array<Engine::FormatArg, 2> args{volume, key};
    return CreatedFormattedText("@@@@ MISSING KEY - {0} - {1}", args);
}

std::string TextBible::EmptyField(std::string_view volume, std::string_view key)
{
    const std::array<Engine::FormatArg, 2> args{volume, key};
    return CreatedFormattedText("**** EMPTY FIELD - {0} - {1}", args);
}

// ---- life cycle ------------------------------------------------------------------------

void TextBible::Awake()
{
    // A later instance does not replace the first. It still chooses a culture and loads volumes of
    // its own, but instance() and the hook do not lead to it.
    if (instance_.get() == nullptr)
    {
        instance_ = this;
        // The meta-game definitions name their texts through this hook.
        Constants::MetaText::SetSource(
            [](std::string_view volume, std::string_view key) { return Text(volume, key); },
            [](std::string_view volume, std::string_view key,
               std::span<const Engine::FormatArg> args)
            {
                // Fetched on each call instead of capturing `this`, so the hook does not hold on
                // to one particular object.
                const TextBible* bible = instance();
                return bible != nullptr ? bible->FormatText(volume, key, args)
                                        : MissingVolume(volume);
            });
    }
    ChooseCulture();
}

void TextBible::Start()
{
    Load(false);
}

void TextBible::OnDestroy()
{
    // Only the registered instance clears the handle and the hook; destroying a later one must
    // leave the first in service.
    if (instance_.get() == this)
    {
        instance_ = nullptr;
        Constants::MetaText::SetSource(nullptr, nullptr);
    }
}

// A full name such as "de-DE" is taken as it stands, even when it is not among the supported
// cultures. A bare "pt" takes the first supported culture that starts with it, so the order of
// that list decides between "pt-BR" and "pt-PT". This choice governs number and date formats; the
// table language is decided separately in GetLocalisedFilename.
void TextBible::ChooseCulture()
{
    _supportedLanguages.clear();
    for (const std::string& c : _supportedCultures)
    {
        // "de-DE" is stored as "de", the form compared with the device's language code.
        _supportedLanguages.insert(c.substr(0, 2));
    }
    const std::string language = Kv4::DeviceHelper::GetUserLanguage();
    std::string cultureName;
    if (language.find('-') != std::string::npos)
    {
        cultureName = language;
    }
    else if (!language.empty())
    {
        for (const std::string& c : _supportedCultures)
        {
            if (c.starts_with(language))
            {
                cultureName = c;
                break;
            }
        }
    }
    // Back to the invariant culture first, which stays in place when the name is empty or not in
    // kCultures.
    _culture = Culture{};
    for (const Culture& known : kCultures)
    {
        if (!cultureName.empty() && known.name == cultureName)
        {
            _culture = known;
            break;
        }
    }
    cultureChosen_ = true;
}

std::string TextBible::GetUserLanguageCode()
{
    return Kv4::DeviceHelper::GetUserLanguageCode(false);
}

// With "de" supported, volume "Menu" opens "Menu_de". English takes the plain name even when an
// English culture is listed, so the unsuffixed table is the English one.
std::string TextBible::GetLocalisedFilename(std::string_view volumeName) const
{
    const std::string code = GetUserLanguageCode();
    if (_supportedLanguages.empty() || code == DefaultLanguageCode ||
        !_supportedLanguages.contains(code))
    {
        return std::string(volumeName);
    }
    return std::string(volumeName) + "_" + code;
}

// ---- loading ---------------------------------------------------------------------------

void TextBible::Load(bool withTuning)
{
    // Lowered while the volumes are rebuilt and raised once all are in; TextBibleLookup waits for
    // this flag before it fills its labels.
    started = false;
    volumes.clear();
    for (const std::string& volume : chapters)
    {
        LoadText(volume, withTuning);
    }
    started = true;
}

void TextBible::LoadText(const std::string& volume, bool withTuning)
{
    Bible bible(volume);
    const std::string table = GetLocalisedFilename(volume);
    ReadVolumeTable(table, withTuning, bible);
    // Only a table that could not be loaded leads here, not one with faulty rows. The plain volume
    // name is then tried.
    if (!bible.initialized)
    {
        Kv4::Debug::Info("Defaulting to English");
        ReadVolumeTable(volume, withTuning, bible);
    }
    // Stored even when neither table was found, so lookups in it report a missing key, not a
    // missing volume. A volume listed twice in `chapters` ends up with its last load.
    volumes.insert_or_assign(volume, std::move(bible));
}

// ---- lookups ---------------------------------------------------------------------------

std::string TextBible::Lookup(std::string_view volume, std::string_view key, bool& found) const
{
    found = false;
    const auto it = volumes.find(volume);
    if (it == volumes.end())
    {
        // Returns before the test mode step, so this marker stays readable there, while the key
        // and empty-field markers turn into "W"s.
        return MissingVolume(volume);
    }
    std::string text;
    if (!it->second.GetText(std::string(key), text))
    {
        text = MissingKey(volume, key);
    }
    else if (text.empty())
    {
        text = EmptyField(volume, key);
    }
    else
    {
        found = true;
    }
    return testMode ? TestModeText(text) : text;
}

// Copies "{...}" and "<...>" unchanged, so placeholders can still be filled and tags still work.
// "Hi {0}, <b>é</b>" gives "WW {0}W <b>W</b>": punctuation counts as a letter and the two bytes of
// "é" give one "W". After an opening bracket that is not closed, the rest is copied as it is.
std::string TextBible::TestModeText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    char closing = 0;
    for (const char c : text)
    {
        if (closing != 0)
        {
            out += c;
            if (c == closing)
            {
                closing = 0;
            }
        }
        else if (c == '{' || c == '<')
        {
            closing = c == '{' ? '}' : '>';
            out += c;
        }
        else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')
        {
            out += c;
        }
        else if ((static_cast<unsigned char>(c) & 0xC0) == 0x80)
        {
            // The continuation bytes of one character: it already became a "W".
        }
        else
        {
            out += 'W';
        }
    }
    return out;
}

std::string TextBible::GetText(std::string_view volume, std::string_view key, bool exact) const
{
    (void)exact;
    bool found = false;
    return Lookup(volume, key, found);
}

bool TextBible::TryGetUnmodifiedText(std::string_view volume, std::string_view key,
                                     std::string& text) const
{
    bool found = false;
    text = Lookup(volume, key, found);
    return found;
}

std::string TextBible::FormatText(std::string_view volume, std::string_view key,
                                  std::span<const Engine::FormatArg> args) const
{
    std::string text;
    // On failure `text` already holds the marker. It is returned unformatted, because a volume or
    // key containing braces would otherwise be read as a format.
    if (!TryGetUnmodifiedText(volume, key, text))
    {
        return text;
    }
    return CreatedFormattedText(text, args);
}

// True for a key with an empty text too, where TryGetUnmodifiedText gives false.
bool TextBible::HasText(std::string_view volume, std::string_view key) const
{
    const auto it = volumes.find(volume);
    return it != volumes.end() && it->second.HasText(std::string(key));
}

std::vector<std::string> TextBible::GetKeys(std::string_view volume) const
{
    const auto it = volumes.find(volume);
    return it == volumes.end() ? std::vector<std::string>{} : it->second.GetKeys();
}

// After a failure, the format is scanned for the longest prefix that still fills. With "A {0} B
// {1} C" and the single argument "x", the prefix up to "{0}" works, the one up to "{1}" fails, and
// the scan stops at index 8. Formatting the first 8 characters gives "A x B ".
std::string TextBible::CreatedFormattedText(std::string_view fmt,
                                            std::span<const Engine::FormatArg> args)
{
    try
    {
        return Engine::FormatComposite(fmt, args);
    }
    catch (const Engine::FormatError& e)
    {
        Kv4::Debug::LogErrorf("Format failed: {0}", std::string(e.what()));
        Kv4::Debug::Info(fmt);
        for (const Engine::FormatArg& a : args)
        {
            Kv4::Debug::Info(Engine::ToText(a));
        }
    }
    // What a builder filling the items in turn holds when one fails: every item before the
    // failing one, and the literal text up to it.
    std::string partial;
    std::size_t k = 0;
    while (k < fmt.size())
    {
        const char c = fmt[k];
        // A doubled brace is a literal one. Both are stepped over, or the second would be taken
        // for the start of a placeholder.
        if ((c == '{' || c == '}') && k + 1 < fmt.size() && fmt[k + 1] == c)
        {
            k += 2;
            continue;
        }
        if (c != '{')
        {
            ++k;
            continue;
        }
        const std::size_t close = fmt.find('}', k);
        if (close == std::string_view::npos)
        {
            break;
        }
        try
        {
            // Formats everything up to this item. On failure `k` stays on its opening brace, which
            // is where the final cut is made.
            partial = Engine::FormatComposite(fmt.substr(0, close + 1), args);
        }
        catch (const Engine::FormatError&)
        {
            break;
        }
        k = close + 1;
    }
    try
    {
        return Engine::FormatComposite(fmt.substr(0, k), args);
    }
    catch (const Engine::FormatError&)
    {
        // The literal text after the last good item can be malformed itself; the result then ends
        // at that item.
        return partial;
    }
}

// Longer pattern parts are tested before shorter ones, or "MM" would be read as two "M"s. With
// "d.MM.yyyy", day 5 of month 3 starts as "5.03.". Other characters are copied as separators.
std::string TextBible::GetDate(const Kv4::DateTime& date) const
{
    const std::string& pattern = _culture.shortDatePattern;
    std::string out;
    std::size_t k = 0;
    while (k < pattern.size())
    {
        const std::string_view rest = std::string_view(pattern).substr(k);
        if (rest.starts_with("yyyy"))
        {
            out += std::to_string(date.Year());
            k += 4;
        }
        else if (rest.starts_with("MM"))
        {
            out += TwoDigits(date.Month());
            k += 2;
        }
        else if (rest.starts_with("dd"))
        {
            out += TwoDigits(date.Day());
            k += 2;
        }
        else if (rest.starts_with("M"))
        {
            out += std::to_string(date.Month());
            ++k;
        }
        else if (rest.starts_with("d"))
        {
            out += std::to_string(date.Day());
            ++k;
        }
        else
        {
            out += pattern[k++];
        }
    }
    return out;
}

std::string TextBible::Text(std::string_view volume, std::string_view key)
{
    const TextBible* bible = instance();
    return bible != nullptr ? bible->GetText(volume, key) : MissingVolume(volume);
}
