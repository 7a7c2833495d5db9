#pragma once
// Fills a text label from a volume and key of the localised text service, once the service
// has started.

#include <string>
#include <string_view>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/ui/RichText.h"

class TextBibleLookup : public Engine::Component
{
public:
    TextBibleLookup() = default;
    TextBibleLookup(const TextBibleLookup&) = default;

    std::string volume;
    std::string key;
    // Replaces `key` when not empty.
    std::string androidKey;
    // The other mobile platform's key; not read on this one.
    std::string iOSKey;
    Engine::Handle<UI::Text> textRef;
    Engine::Handle<UI::RichText> textRefPro;
    bool forceUppercase = false;

    const std::string& TextKey() const { return androidKey.empty() ? key : androidKey; }
    // Writes the looked-up text into every label that is set.
    void UpdateText();

    bool SetSceneProperty(std::string_view name, std::string_view value) override;

protected:
    void Start() override;
    void RemapReferences(const Engine::CloneMap& map) override;

private:
    Engine::Routine WaitAndFill();
};

// Upper case by the invariant rules for Latin, Greek and Cyrillic letters; other characters
// are kept.
std::string ToUpperInvariant(std::string_view text);
