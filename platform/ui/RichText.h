#pragma once
// Text labels. A plain label shows its text as it is; a rich-text label reads the tags the
// game's texts use (size, colour, line break, quote and inline sprites) into runs of one
// style each. Both lay their text out in lines, wrapped at word ends to the label's width,
// with a fixed glyph metric: each character advances half the font size, an inline sprite
// the whole size, and a line is 1.2 times its largest size high.

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Graphic.h"

namespace UI
{
inline constexpr float kGlyphAdvance = 0.5f;   // of the font size, per character
inline constexpr float kSpriteAdvance = 1.0f;  // of the font size, per inline sprite
inline constexpr float kLineHeight = 1.2f;     // of the line's largest font size

// Nested tags deeper than this are read as text.
inline constexpr std::size_t kMaxTagDepth = 32;

struct TextRun
{
    std::string text;  // empty for a sprite
    float fontSize = 0;
    Color color{1.0f};
    int spriteIndex = -1;    // <sprite=N>, <sprite index=N>
    std::string spriteName;  // <sprite name="x">
    int line = 0;
    float x = 0;  // from the line's start
    float width = 0;

    bool isSprite() const { return spriteIndex >= 0 || !spriteName.empty(); }
};

struct TextLayout
{
    std::vector<TextRun> runs;
    std::vector<float> lineWidths;
    std::vector<float> lineHeights;
    glm::vec2 size{0.0f};
    int hardBreaks = 0;  // line breaks of the text itself (<br>, newline)

    int lineCount() const { return static_cast<int>(lineWidths.size()); }
};

// Lays `text` out; tags are read when `rich` (unknown or malformed tags stay as text). A
// `wrapWidth` of 0 or less never wraps.
TextLayout LayOutText(std::string_view text, float fontSize, Color color, bool rich,
                      float wrapWidth);
// The first `count` characters (UTF-8 code points) of `text`.
std::string Utf8Prefix(std::string_view text, std::size_t count);
// A colour from "#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA" or a colour name; false when
// it is none of them.
bool ParseColor(std::string_view text, Color& out);

class Text : public Graphic
{
public:
    Text() = default;
    Text(const Text&) = default;

    const std::string& text() const { return text_; }
    void SetText(std::string text);
    float fontSize() const { return fontSize_; }
    void SetFontSize(float size);
    bool enableWordWrapping() const { return wrap_; }
    void SetWordWrapping(bool wrap);
    bool richText() const { return rich_; }

    // The layout at the label's current width.
    const TextLayout& layout() const;
    // The text without its tags, breaks as newlines.
    std::string GetParsedText() const;
    // Unwrapped width and the height of the unwrapped lines.
    float preferredWidth() const;
    float preferredHeight() const;
    bool PreferredSize(glm::vec2& size) const override;

    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    explicit Text(bool rich) : rich_(rich) {}

private:
    std::string text_;
    float fontSize_ = 36;
    bool wrap_ = true;
    bool rich_ = false;
    mutable TextLayout layout_;
    mutable float layoutWidth_ = -1;
    mutable bool layoutDirty_ = true;
};

class RichText final : public Text
{
public:
    RichText() : Text(true) {}
    RichText(const RichText&) = default;
};

}  // namespace UI
