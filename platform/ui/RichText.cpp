/*
 * Turns label text, plain or tagged, into lines of positioned runs of one style each, and caches
 * the result for a label. LayOutText gathers characters in a pending piece and hands it to Builder
 * when a line break or a possible tag comes. ApplyTag then changes the style stack or sends
 * Builder a sprite or a break. Builder keeps the pen position and current line, wraps words and
 * merges neighbouring pieces of equal style, and Finish adds up the total size.
 */
#include "platform/ui/RichText.h"

#include "platform/engine/GameObject.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace UI
{
namespace
{
// UTF-8 continuation bytes have the form 10xxxxxx; leaving them out counts a multi-byte character
// once.
bool IsContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

std::size_t CodePoints(std::string_view s)
{
    return static_cast<std::size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return !IsContinuation(c); }));
}

std::string_view Unquote(std::string_view v)
{
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    {
        return v.substr(1, v.size() - 2);
    }
    return v;
}

bool ParseIndex(std::string_view text, int& out)
{
    const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    return r.ec == std::errc{} && r.ptr == text.data() + text.size() && out >= 0;
}

bool ParseNumber(std::string_view text, float& out)
{
    // from_chars takes no leading plus, so it is dropped here. It does accept inf and nan, which
    // the finite check below turns away.
    if (!text.empty() && text.front() == '+')
    {
        text.remove_prefix(1);
    }
    const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    return r.ec == std::errc{} && r.ptr == text.data() + text.size() && std::isfinite(out);
}

struct Style
{
    float size;
    Color color;
};

// Builds runs and lines as pieces arrive.
class Builder
{
public:
    Builder(float baseSize, float wrapWidth) : base_(baseSize), wrap_(wrapWidth) { NewLine(); }

    void Break(bool hard)
    {
        if (hard)
        {
            ++out_.hardBreaks;
        }
        NewLine();
    }

    void Sprite(const Style& style, int index, std::string name)
    {
        const float w = style.size * kSpriteAdvance;
        WrapFor(w);
        TextRun run;
        run.spriteIndex = index;
        run.spriteName = std::move(name);
        Push(std::move(run), style, w);
        // Without this, text of the same style that follows would be appended to the sprite's run.
        Close();
    }

    // Text without breaks; split into words for wrapping.
    void Text(const Style& style, std::string_view text)
    {
        std::size_t i = 0;
        while (i < text.size())
        {
            // A token is a word with its trailing spaces, but only the word is tested for
            // wrapping. At size 10 and width 20, "ab cd" puts "ab " at 0 to 15; "cd" needs 10
            // more, and 25 exceeds 20, so it starts a new line.
            std::size_t wordEnd = text.find(' ', i);
            wordEnd = wordEnd == std::string_view::npos ? text.size() : wordEnd;
            std::size_t tokenEnd = text.find_first_not_of(' ', wordEnd);
            tokenEnd = tokenEnd == std::string_view::npos ? text.size() : tokenEnd;
            const float advance = style.size * kGlyphAdvance;
            const float wordWidth =
                static_cast<float>(CodePoints(text.substr(i, wordEnd - i))) * advance;
            if (wordEnd > i)
            {
                WrapFor(wordWidth);
            }
            Append(style, text.substr(i, tokenEnd - i),
                   static_cast<float>(CodePoints(text.substr(i, tokenEnd - i))) * advance);
            i = tokenEnd;
        }
    }

    TextLayout Finish()
    {
        Close();
        float width = 0;
        float height = 0;
        for (std::size_t l = 0; l < out_.lineWidths.size(); ++l)
        {
            width = std::max(width, out_.lineWidths[l]);
            height += out_.lineHeights[l];
        }
        out_.size = {width, height};
        return std::move(out_);
    }

private:
    void NewLine()
    {
        Close();
        // Skipped for the first line, which the constructor opens, so line_ stays the index of the
        // last entry in the line vectors.
        if (!out_.lineWidths.empty())
        {
            ++line_;
        }
        out_.lineWidths.push_back(0);
        out_.lineHeights.push_back(0);
        x_ = 0;
        open_ = false;
    }
    void WrapFor(float width)
    {
        // A word at the line's start never wraps, so one wider than the label overflows its line
        // instead of leaving an empty one before it. The small tolerance keeps a word that fits
        // exactly from being pushed on by rounding.
        if (wrap_ > 0 && x_ > 0 && x_ + width > wrap_ + 1e-4f)
        {
            NewLine();
        }
    }
    void Grow(float size)
    {
        float& h = out_.lineHeights.back();
        h = std::max(h, size * kLineHeight);
    }
    void Close()
    {
        if (!out_.lineWidths.empty())
        {
            out_.lineWidths.back() = std::max(out_.lineWidths.back(), x_);
            // A line that has no height yet takes the label's own font size: at 36 an empty line
            // is 43.2 high.
            if (out_.lineHeights.back() <= 0)
            {
                out_.lineHeights.back() = base_ * kLineHeight;
            }
        }
        open_ = false;
    }
    void Append(const Style& style, std::string_view text, float width)
    {
        // A word moved to a new line drops the spaces before it; none are carried here since
        // spaces trail their word.
        if (open_)
        {
            TextRun& last = out_.runs.back();
            // Words arrive one by one, so a line of one style grows a single run instead of one
            // per word; a change of size, colour or line starts another.
            if (last.fontSize == style.size && last.color == style.color && last.line == line_)
            {
                last.text.append(text);
                last.width += width;
                x_ += width;
                return;
            }
        }
        TextRun run;
        run.text = std::string(text);
        Push(std::move(run), style, width);
        open_ = true;
    }
    // Places a run of this style and width at the pen, and moves the pen past it.
    void Push(TextRun run, const Style& style, float width)
    {
        run.fontSize = style.size;
        run.color = style.color;
        run.line = line_;
        run.x = x_;
        run.width = width;
        Grow(style.size);
        out_.runs.push_back(std::move(run));
        x_ += width;
    }

    float base_;
    float wrap_;
    TextLayout out_;
    int line_ = 0;
    float x_ = 0;
    bool open_ = false;
};

// Reads one tag (the text between '<' and '>'); false when it is not one we know.
bool ApplyTag(std::string_view tag, float baseSize, std::vector<Style>& stack, Builder& b)
{
    if (tag == "br")
    {
        b.Break(true);
        return true;
    }
    // Either closing tag pops the newest style, whichever tag pushed it. The base style at the
    // bottom stays, so back() is valid, and a surplus closing tag is swallowed without effect.
    if (tag == "/size" || tag == "/color")
    {
        if (stack.size() > 1)
        {
            stack.pop_back();
        }
        return true;
    }
    const auto eq = tag.find('=');
    const std::string_view name = tag.substr(0, std::min(tag.find_first_of(" ="), tag.size()));
    const std::string_view value =
        eq == std::string_view::npos ? std::string_view{} : Unquote(tag.substr(eq + 1));
    if (name == "size" && eq != std::string_view::npos && stack.size() < kMaxTagDepth)
    {
        Style s = stack.back();
        float n = 0;
        // Percentages and signed offsets count from the label's base size, not the enclosing
        // tag's: at base 36, 50% gives 18, +4 gives 40 and a bare 20 gives 20.
        if (!value.empty() && value.back() == '%' &&
            ParseNumber(value.substr(0, value.size() - 1), n))
        {
            s.size = baseSize * n / 100.0f;
        }
        else if (!value.empty() && (value.front() == '+' || value.front() == '-') &&
                 ParseNumber(value, n))
        {
            s.size = baseSize + n;
        }
        else if (ParseNumber(value, n))
        {
            s.size = n;
        }
        else
        {
            return false;
        }
        s.size = std::max(s.size, 0.0f);
        stack.push_back(s);
        return true;
    }
    if (name == "color" && eq != std::string_view::npos && stack.size() < kMaxTagDepth)
    {
        Style s = stack.back();
        if (!ParseColor(value, s.color))
        {
            return false;
        }
        stack.push_back(s);
        return true;
    }
    if (name == "sprite")
    {
        const Style& s = stack.back();
        if (tag.starts_with("sprite="))
        {
            int index = 0;
            if (!ParseIndex(value, index))
            {
                return false;
            }
            b.Sprite(s, index, {});
            return true;
        }
        // The keys passed in start with a space, so they match a whole attribute name and not the
        // tail of a longer one. A quoted value may hold spaces; an unclosed quote counts as
        // absent.
        const auto attr = [&tag](std::string_view key) -> std::string_view
        {
            const auto at = tag.find(key);
            if (at == std::string_view::npos)
            {
                return {};
            }
            std::string_view rest = tag.substr(at + key.size());
            if (!rest.empty() && (rest.front() == '"' || rest.front() == '\''))
            {
                const auto close = rest.find(rest.front(), 1);
                return close == std::string_view::npos ? std::string_view{}
                                                       : rest.substr(1, close - 1);
            }
            return rest.substr(0, std::min(rest.find(' '), rest.size()));
        };
        if (const std::string_view n = attr(" name="); !n.empty())
        {
            b.Sprite(s, -1, std::string(n));
            return true;
        }
        if (const std::string_view i = attr(" index="); !i.empty())
        {
            int index = 0;
            if (ParseIndex(i, index))
            {
                b.Sprite(s, index, {});
                return true;
            }
        }
        return false;
    }
    return false;
}
}  // namespace

bool ParseColor(std::string_view text, Color& out)
{
    struct Named
    {
        std::string_view name;
        Color color;
    };
    static constexpr Named kNames[] = {
        {"white", {1, 1, 1, 1}},         {"black", {0, 0, 0, 1}},
        {"red", {1, 0, 0, 1}},           {"green", {0, 1, 0, 1}},
        {"blue", {0, 0, 1, 1}},          {"yellow", {1, 0.92f, 0.016f, 1}},
        {"cyan", {0, 1, 1, 1}},          {"magenta", {1, 0, 1, 1}},
        {"orange", {1, 0.5f, 0, 1}},     {"purple", {0.63f, 0.13f, 0.94f, 1}},
        {"grey", {0.5f, 0.5f, 0.5f, 1}}, {"gray", {0.5f, 0.5f, 0.5f, 1}},
    };
    for (const Named& n : kNames)
    {
        if (text == n.name)
        {
            out = n.color;
            return true;
        }
    }
    if (text.size() < 2 || text.front() != '#')
    {
        return false;
    }
    const std::string_view hex = text.substr(1);
    const std::size_t n = hex.size();
    if (n != 3 && n != 4 && n != 6 && n != 8)
    {
        return false;
    }
    const bool shortForm = n <= 4;
    const std::size_t digits = shortForm ? 1 : 2;
    float channels[4] = {1, 1, 1, 1};
    for (std::size_t c = 0; c * digits < n; ++c)
    {
        unsigned v = 0;
        const char* first = hex.data() + c * digits;
        const auto r = std::from_chars(first, first + digits, v, 16);
        if (r.ec != std::errc{} || r.ptr != first + digits)
        {
            return false;
        }
        // A single digit is repeated: v * 17 turns 8 into 136, the same as hex 88, so #F80 gives
        // 1, 0.533 and 0. Alpha stays 1 when the text has no fourth channel.
        channels[c] =
            shortForm ? static_cast<float>(v * 17) / 255.0f : static_cast<float>(v) / 255.0f;
    }
    out = {channels[0], channels[1], channels[2], channels[3]};
    return true;
}

std::string Utf8Prefix(std::string_view text, std::size_t count)
{
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (!IsContinuation(text[i]))
        {
            // Cutting where the next character starts, not right after the last one's first byte,
            // keeps a multi-byte character whole.
            if (seen == count)
            {
                return std::string(text.substr(0, i));
            }
            ++seen;
        }
    }
    return std::string(text);
}

TextLayout LayOutText(std::string_view text, float fontSize, Color color, bool rich,
                      float wrapWidth)
{
    Builder b(fontSize, wrapWidth);
    std::vector<Style> stack{{fontSize, color}};
    std::string pending;
    const auto flush = [&]
    {
        if (!pending.empty())
        {
            b.Text(stack.back(), pending);
            pending.clear();
        }
    };
    std::size_t i = 0;
    while (i < text.size())
    {
        const char c = text[i];
        if (c == '\n')
        {
            flush();
            b.Break(true);
            ++i;
            continue;
        }
        if (rich && c == '<')
        {
            // In "a < b" followed by a br tag, the first bracket pairs with the br tag's closing
            // one and gives an unknown tag. Just that bracket is kept as text and scanning goes on
            // one character later, where the br tag is found.
            const std::size_t close = text.find('>', i + 1);
            if (close != std::string_view::npos)
            {
                const std::string_view tag = text.substr(i + 1, close - i - 1);
                if (tag == "quot")
                {
                    // The quote joins the pending piece without a flush, so it stays part of the
                    // word around it when wrapping.
                    pending.push_back('"');
                    i = close + 1;
                    continue;
                }
                // Pending text must go out before the tag acts, or it would take the new style or
                // land after a sprite or break.
                flush();
                if (ApplyTag(tag, fontSize, stack, b))
                {
                    i = close + 1;
                    continue;
                }
            }
        }
        pending.push_back(c);
        ++i;
    }
    flush();
    return b.Finish();
}

void Text::SetText(std::string text)
{
    if (text != text_)
    {
        text_ = std::move(text);
        layoutDirty_ = true;
        SetVerticesDirty();
    }
}

void Text::SetFontSize(float size)
{
    fontSize_ = std::max(size, 0.0f);
    layoutDirty_ = true;
    SetVerticesDirty();
}

void Text::SetWordWrapping(bool wrap)
{
    wrap_ = wrap;
    layoutDirty_ = true;
    SetVerticesDirty();
}

const TextLayout& Text::layout() const
{
    const auto* rect = gameObject()->GetComponent<RectTransform>();
    // Width 0 stands for no wrapping. The width is compared on each call, because a layout pass
    // can resize the rectangle without setting this label's dirty flag.
    const float width = wrap_ && rect != nullptr ? rect->rect().size.x : 0.0f;
    if (layoutDirty_ || width != layoutWidth_)
    {
        layout_ = LayOutText(text_, fontSize_, color(), rich_, width);
        layoutWidth_ = width;
        layoutDirty_ = false;
    }
    return layout_;
}

std::string Text::GetParsedText() const
{
    // Laid out unwrapped, so line numbers rise only at breaks in the text and no wrap turns into a
    // newline. Sprites have empty text and add nothing.
    const TextLayout l = LayOutText(text_, fontSize_, color(), rich_, 0);
    std::string out;
    int line = 0;
    for (const TextRun& r : l.runs)
    {
        for (; line < r.line; ++line)
        {
            out.push_back('\n');
        }
        out += r.text;
    }
    // Breaks after the last run have no run to announce them: "a" followed by two newlines has
    // three lines, and both newlines are added here.
    for (; line + 1 < l.lineCount(); ++line)
    {
        out.push_back('\n');
    }
    return out;
}

float Text::preferredWidth() const
{
    return LayOutText(text_, fontSize_, color(), rich_, 0).size.x;
}

float Text::preferredHeight() const
{
    return layout().size.y;
}

bool Text::PreferredSize(glm::vec2& size) const
{
    // Measured without wrapping and apart from the cache, so the answer does not depend on the
    // rectangle's present width.
    size = LayOutText(text_, fontSize_, color(), rich_, 0).size;
    return true;
}

bool Text::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "text")
    {
        SetText(std::string(value));
        return true;
    }
    if (key == "fontSize")
    {
        float v = 0;
        // A malformed size is refused and the old one stays; a negative number is accepted and
        // becomes 0 in SetFontSize.
        if (!ParseNumber(value, v))
        {
            return false;
        }
        SetFontSize(v);
        return true;
    }
    return false;
}

}  // namespace UI
