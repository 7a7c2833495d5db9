#pragma once
// The localised text service: every visible text is looked up by volume and key. Each volume
// is a text table ("key", "text") built in once per language; the device's language is used
// when the game is translated into it, English otherwise. Lookups never fail: a missing
// volume, key or text gives a recognisable marker text.

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/DateTime.h"
#include "foundation/ParseCsv.h"
#include "platform/engine/Component.h"
#include "platform/engine/Format.h"
#include "platform/engine/Handle.h"

class TextBible : public Engine::Component
{
public:
    static constexpr std::string_view DefaultLanguageCode = "en";

    // One loaded volume.
    class Bible
    {
    public:
        explicit Bible(std::string volumeName) : name(std::move(volumeName))
        {
            content.reserve(200);
        }

        std::string name;
        std::string file;  // the table it was read from, for its faults
        std::int32_t errorCount = 0;
        bool initialized = false;  // the volume's table was read
        std::unordered_map<std::string, std::string> content;

        // The row method: reads every row of a volume table.
        void Initialize(Kv4::ParseCsv& csv);
        // True with the stored text (possibly empty) when the key exists.
        bool GetText(const std::string& key, std::string& text) const;
        bool HasText(const std::string& key) const { return content.contains(key); }
        // In the order the keys were read.
        const std::vector<std::string>& GetKeys() const { return keys_; }

    private:
        std::vector<std::string> keys_;
    };

    // The number format of a culture.
    struct NumberFormat
    {
        std::string decimalSeparator = ".";
        std::string groupSeparator = ",";
    };
    struct Culture
    {
        std::string name;  // empty for the invariant culture
        NumberFormat numberFormat;
        std::string shortDatePattern = "MM/dd/yyyy";
    };

    TextBible() = default;
    // With its settings, which the culture choice on waking reads.
    TextBible(std::vector<std::string> volumeNames, std::vector<std::string> supportedCultures)
        : chapters(std::move(volumeNames)), _supportedCultures(std::move(supportedCultures))
    {
    }
    TextBible(const TextBible&) = default;
    ~TextBible() override = default;

    // The first text service created; null when there is none.
    static TextBible* instance() { return instance_.get(); }

    // The volumes to load, in load order, and the cultures the game is translated for
    // ("de-DE"): settings of the component.
    std::vector<std::string> chapters;
    std::vector<std::string> _supportedCultures;
    // Every visible letter of a lookup becomes "W" (layout checks).
    bool testMode = false;
    bool started = false;

    // (Re)loads every volume of `chapters`, with the server's cell overrides when asked.
    void Load(bool withTuning);

    // The text, or a marker; `exact` has no effect.
    std::string GetText(std::string_view volume, std::string_view key, bool exact = false) const;
    // The text with "{0}", "{1}"... filled; the marker unformatted when there is no text.
    std::string FormatText(std::string_view volume, std::string_view key,
                           std::span<const Engine::FormatArg> args) const;
    template <class... Args>
    std::string FormatTextOf(std::string_view volume, std::string_view key,
                             const Args&... args) const
    {
        const std::array<Engine::FormatArg, sizeof...(Args)> list{Engine::FormatArg(args)...};
        return FormatText(volume, key, list);
    }
    // True with the stored text when the volume is loaded and holds a non-empty text for the
    // key; false with the marker otherwise.
    bool TryGetUnmodifiedText(std::string_view volume, std::string_view key,
                              std::string& text) const;
    bool HasText(std::string_view volume, std::string_view key) const;
    std::vector<std::string> GetKeys(std::string_view volume) const;

    // `fmt` filled from `args`. A format the arguments do not fit is logged (with the format
    // and each argument) and gives the text up to the failing placeholder.
    static std::string CreatedFormattedText(std::string_view fmt,
                                            std::span<const Engine::FormatArg> args);

    // The table to open for a volume: the volume itself, or it followed by "_" and the
    // device's language code when the game is translated into that language.
    std::string GetLocalisedFilename(std::string_view volumeName) const;
    // The first two letters of the device language.
    static std::string GetUserLanguageCode();

    const Culture& culture() const { return _culture; }
    // The number format of the chosen culture; null before a culture was chosen.
    const NumberFormat* NFI() const { return cultureChosen_ ? &_culture.numberFormat : nullptr; }
    // The date in the chosen culture's short date pattern.
    std::string GetDate(const Kv4::DateTime& date) const;
    // The language follows the device: every request is refused.
    bool SetOverrideLanguage(std::string_view code)
    {
        (void)code;
        return false;
    }

    // The text of the running service, or the missing-volume marker when there is none
    // (records that name their texts use this).
    static std::string Text(std::string_view volume, std::string_view key);

    // The marker texts.
    static std::string MissingVolume(std::string_view volume);
    static std::string MissingKey(std::string_view volume, std::string_view key);
    static std::string EmptyField(std::string_view volume, std::string_view key);

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    void ChooseCulture();
    void LoadText(const std::string& volume, bool withTuning);
    std::string Lookup(std::string_view volume, std::string_view key, bool& found) const;
    static std::string TestModeText(std::string_view text);

    static inline Engine::Handle<TextBible> instance_;
    std::set<std::string, std::less<>> _supportedLanguages;
    Culture _culture;
    bool cultureChosen_ = false;
    std::map<std::string, Bible, std::less<>> volumes;
};
