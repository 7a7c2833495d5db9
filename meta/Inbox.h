#pragma once
// The messages the server delivers as "message" sections: inbox notes (some with text from a
// text volume, some carrying gifts), review requests and promo-code gifts.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/Bundles.h"
#include "data/Commodity.h"
#include "data/Skus.h"

namespace Kv4
{
class DataSection;
}

class Message
{
public:
    explicit Message(const Kv4::DataSection& section);
    virtual ~Message() = default;

    std::int32_t Id = 0;
    std::string Text;
    std::string Category;
    std::int64_t Timestamp = 0;
    std::int32_t Read = 0;
};

class RewardedMessage : public Message
{
public:
    explicit RewardedMessage(const Kv4::DataSection& section);

    std::map<std::string, std::int32_t> RawItemList;
    std::map<Constants::CurrencySKUPtr, std::int32_t> IAPs;
    std::map<Constants::CommodityPtr, std::int32_t> Commodities;
    std::map<Constants::ProductBundlePtr, std::int32_t> Bundles;
    std::map<std::string, std::int32_t> Currencies;
    std::string TextKey;
};

class InboxMessage : public RewardedMessage
{
public:
    explicit InboxMessage(const Kv4::DataSection& section);

    std::string From;
    std::string FromUserID;

    // The text to show, localised again when it comes from a text volume (a change of
    // language shows at the next read).
    const std::string& ProcessedText();
    void SetLocalisable(std::string volume, std::string key, std::vector<std::string> args);

private:
    void InitialiseLocalisedMessage();
    void ProcessText();

    std::string _volume;
    std::vector<std::string> _textParams;
    std::string _processedText;
};

// A gift granted for a promo code.
class PromoCodeMessage : public InboxMessage
{
public:
    using InboxMessage::InboxMessage;
};

class ChallengeMessage : public InboxMessage
{
public:
    using InboxMessage::InboxMessage;
    const std::string& ChallengeID() const { return Text; }
};

class GadgetMessage : public Message
{
public:
    using Message::Message;
    Constants::CommodityPtr Commodity() const;
};
