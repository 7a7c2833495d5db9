/*
 * Fills one or two UI labels with a localised text once the text service has finished loading.
 * Start checks that there is a label and starts WaitAndFill, which waits for the service's
 * `started` flag and then calls UpdateText. That method looks the text up, optionally converts it
 * with ToUpperInvariant and hands it to each label present. SetSceneProperty supplies the volume,
 * keys and upper-case flag as strings.
 */
#include "data/TextBibleLookup.h"

#include "data/TextBible.h"
#include "platform/engine/Console.h"
#include "platform/engine/GameObject.h"

namespace
{
char32_t UpperOf(char32_t c)
{
    if (c >= U'a' && c <= U'z')
    {
        return c - 0x20;
    }
    // In these ranges the capital lies 0x20 lower: 0xE9 (é) gives 0xC9 (É). The division sign 0xF7
    // and the final sigma 0x3C2 are left out because no capital sits at that distance.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) ||
        (c >= 0x430 && c <= 0x44F))
    {
        return c - 0x20;
    }
    // The capital of ÿ lies outside its own block, so the fixed distance does not apply.
    if (c == 0xFF)
    {
        return 0x178;
    }
    if (c >= 0x450 && c <= 0x45F)
    {
        return c - 0x50;
    }
    // Latin Extended-A pairs: upper case first, lower case second.
    const bool oddPairs = (c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
    // The parity flips in these ranges: 0x17E (ž) is even and gives 0x17D, while 0x101 (ā) is odd
    // and gives 0x100.
    const bool evenPairs = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if ((oddPairs && c % 2 == 1) || (evenPairs && c % 2 == 0))
    {
        return c - 1;
    }
    return c;
}

// Writes one to three bytes, so `c` must lie below 0x10000.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80)
    {
        out.push_back(static_cast<char>(c));
    }
    else if (c < 0x800)
    {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    else
    {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}
}  // namespace

std::string ToUpperInvariant(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size())
    {
        const auto b = static_cast<unsigned char>(text[i]);
        // Only one- and two-byte sequences hold letters we change; the rest is copied.
        if (b < 0x80)
        {
            AppendUtf8(out, UpperOf(b));
            ++i;
        }
        else if ((b & 0xE0) == 0xC0 && i + 1 < text.size() &&
                 (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80)
        {
            // The bytes C3 A9 join to 0xE9, become 0xC9 and are written back as C3 89.
            const char32_t c = (static_cast<char32_t>(b & 0x1F) << 6) |
                               (static_cast<unsigned char>(text[i + 1]) & 0x3F);
            AppendUtf8(out, UpperOf(c));
            i += 2;
        }
        else
        {
            // Longer sequences and malformed bytes pass through one byte at a time, unchanged.
            out.push_back(text[i]);
            ++i;
        }
    }
    return out;
}

void TextBibleLookup::Start()
{
    // One label of either kind is enough.
    if (!textRef && !textRefPro)
    {
        Engine::Console::Write(Engine::LogLevel::Error, "No textRef specified for '" + name() + "'",
                               this);
        return;
    }
    StartRoutine(WaitAndFill());
}

Engine::Routine TextBibleLookup::WaitAndFill()
{
    // The service is fetched anew at each check, so one created after this component is still
    // found.
    co_await Engine::WaitUntil{[]
                               {
                                   const TextBible* bible = TextBible::instance();
                                   return bible != nullptr && bible->started;
                               }};
    UpdateText();
}

void TextBibleLookup::UpdateText()
{
    const TextBible* bible = TextBible::instance();
    if (bible == nullptr)
    {
        return;
    }
    // Four empty arguments, so placeholders {0} to {3} vanish.
    std::string text = bible->FormatTextOf(volume, TextKey(), "", "", "", "");
    // Applied after formatting, so a marker text is upper-cased too.
    if (forceUppercase)
    {
        text = ToUpperInvariant(text);
    }
    if (UI::Text* label = textRef.get())
    {
        label->SetText(text);
    }
    if (UI::RichText* label = textRefPro.get())
    {
        label->SetText(text);
    }
}

// A further label reference added to this class would need its own line here.
void TextBibleLookup::RemapReferences(const Engine::CloneMap& map)
{
    textRef = map.Remap(textRef);
    textRefPro = map.Remap(textRefPro);
}

// `name` is the property here and hides the component's name(). False means the property is
// unknown or, for forceUppercase, the value is not exactly "true" or "false"; nothing is changed
// then.
bool TextBibleLookup::SetSceneProperty(std::string_view name, std::string_view value)
{
    std::string* field = name == "volume"       ? &volume
                         : name == "key"        ? &key
                         : name == "androidKey" ? &androidKey
                         : name == "iOSKey"     ? &iOSKey
                                                : nullptr;
    if (field != nullptr)
    {
        *field = std::string(value);
        return true;
    }
    if (name == "forceUppercase" && (value == "true" || value == "false"))
    {
        forceUppercase = value == "true";
        return true;
    }
    return false;
}
