/*
 * Turns server sections into messages. Construction runs from base to derived: the plain fields
 * are read first, then the gifts are sorted by kind, then the text and the sender are worked out.
 * Text from a text volume is kept as volume, key and parameters and formatted again at each read,
 * while other text is processed once.
 */
#include "meta/Inbox.h"

#include <array>

#include "data/Constants.h"
#include "data/MetaText.h"
#include "foundation/Debug.h"
#include "services/DataSection.h"

namespace
{
// Gives at least one part, so callers may use front() unchecked; empty pieces are kept, and "a,,b"
// gives "a", "" and "b".
std::vector<std::string> Split(const std::string& text, char at)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t pos; (pos = text.find(at, start)) != std::string::npos; start = pos + 1)
    {
        parts.push_back(text.substr(start, pos - start));
    }
    parts.push_back(text.substr(start));
    return parts;
}
}  // namespace

Message::Message(const Kv4::DataSection& section)
{
    section.Get("ctg", Category);
    section.Get("text", Text);
    section.Get("id", Id);
    section.Get("isRead", Read);
    section.Get("time", Timestamp);
}

RewardedMessage::RewardedMessage(const Kv4::DataSection& section) : Message(section)
{
    // The reads that fill maps are not const; the section itself is left as it is.
    const_cast<Kv4::DataSection&>(section).Get("items", RawItemList);
    for (const auto& [id, count] : RawItemList)
    {
        // The order of these lookups decides the kind when an id is known to more than one of
        // them. An id that none of them knows is counted as a currency.
        if (Constants::CurrencySKUPtr sku = Constants::Currencies::FindSKU(id))
        {
            IAPs[sku] += count;
            Kv4::Debug::Infof("<color=magenta>Added {0}</color>", id);
        }
        else if (Constants::CommodityPtr commodity = Constants::FetchCommodity(id))
        {
            Commodities[commodity] += count;
        }
        else if (Constants::ProductBundlePtr bundle = Constants::FetchBundle(id))
        {
            Bundles[bundle] += count;
        }
        else
        {
            Currencies[id] += count;
        }
    }
}

InboxMessage::InboxMessage(const Kv4::DataSection& section) : RewardedMessage(section)
{
    if ((Category == "tb" || Category == "tut") && !Text.empty())
    {
        // Has to run before ProcessText, which reads the volume, key and parameters set here.
        InitialiseLocalisedMessage();
    }
    ProcessText();
    std::string from;
    if (section.Get("from", from) && !from.empty())
    {
        From = from;
        // "|42|Player" splits into "", "42" and "Player", because the leading bar gives an empty
        // first part.
        const std::vector<std::string> parts = Split(from, '|');
        // "|<user id>|<name>"; a shorter text stays the sender's name as it is.
        if (from.front() == '|' && parts.size() >= 3)
        {
            FromUserID = parts[1];
            From = parts[2];
        }
    }
    if (From.empty())
    {
        From = Constants::MetaText::GetText("inbox_text", "ADMIN");
    }
}

void InboxMessage::InitialiseLocalisedMessage()
{
    std::vector<std::string> parts = Split(Text, ',');
    _volume = "server_messages_text";
    // With "gifts:WELCOME,5" the volume becomes gifts, the key WELCOME and the only parameter 5.
    // Without a colon the default volume stays.
    TextKey = parts.front();
    if (const std::size_t colon = TextKey.find(':'); colon != std::string::npos)
    {
        _volume = TextKey.substr(0, colon);
        TextKey = TextKey.substr(colon + 1);
    }
    _textParams.assign(parts.begin() + 1, parts.end());
}

void InboxMessage::ProcessText()
{
    std::string text = Text;
    if (!_volume.empty() && !TextKey.empty())
    {
        std::vector<Engine::FormatArg> args(_textParams.begin(), _textParams.end());
        text = args.empty() ? Constants::MetaText::GetText(_volume, TextKey)
                            : Constants::MetaText::FormatTextArgs(_volume, TextKey, args);
    }
    _processedText.clear();
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // Turns the two characters backslash and n into one line break. A backslash at the very
        // end is kept, as the length test fails first.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n')
        {
            _processedText += '\n';
            ++i;
        }
        else
        {
            _processedText += text[i];
        }
    }
}

const std::string& InboxMessage::ProcessedText()
{
    // SetLocalisable leaves the cached text alone, so this rebuild is also what makes its new key
    // show.
    if (!_volume.empty() && !TextKey.empty())
    {
        ProcessText();
    }
    return _processedText;
}

void InboxMessage::SetLocalisable(std::string volume, std::string key,
                                  std::vector<std::string> args)
{
    _volume = std::move(volume);
    TextKey = std::move(key);
    _textParams = std::move(args);
}

Constants::CommodityPtr GadgetMessage::Commodity() const
{
    return Constants::FetchCommodity(Text);
}
