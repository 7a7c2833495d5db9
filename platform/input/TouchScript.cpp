/*
 * Turns the text of a touch script into a list of events and optional screen facts. Load checks
 * and reads a file and hands its text to Parse, which splits it into lines and words and sends
 * each remaining line to the screen or the event parser. Both parsers return an error text, where
 * an empty string means success, and Parse puts the line number in front of it. One bad line is
 * enough for no script to be returned, but the later lines are still read so that their errors are
 * reported too.
 */
#include "platform/input/TouchScript.h"

#include <cmath>
#include <fstream>
#include <iterator>

#include "platform/engine/Format.h"
#include "platform/engine/Invariant.h"

namespace Input
{
namespace
{
constexpr int kMaxFrame = 10'000'000;
constexpr double kMaxTime = 86'400.0;
constexpr float kMaxCoordinate = 100'000.0f;
// The error text in ParseScreen spells this number out, so the two have to change together.
constexpr int kMaxScreenSide = 16384;

// Negative values pass, so a touch may lie outside the screen. ParseScreen adds its own sign
// checks for the area it reads.
bool ParseCoordinate(std::string_view word, float& out)
{
    return Engine::Invariant::TryParseFloat(word, out) && std::isfinite(out) &&
           std::fabs(out) <= kMaxCoordinate;
}

// Names match exactly, in lower case; anything else gives nothing, which ParseEvent reports as an
// unknown phase.
std::optional<TouchPhase> ParsePhase(std::string_view word)
{
    struct Name
    {
        std::string_view name;
        TouchPhase phase;
    };
    static constexpr Name kNames[] = {
        {"began", TouchPhase::Began},           {"moved", TouchPhase::Moved},
        {"stationary", TouchPhase::Stationary}, {"ended", TouchPhase::Ended},
        {"canceled", TouchPhase::Canceled},
    };
    for (const Name& n : kNames)
    {
        if (n.name == word)
        {
            return n.phase;
        }
    }
    return std::nullopt;
}

// The screen line's facts, or an error text.
std::string ParseScreen(const std::vector<std::string_view>& w, ScreenFacts& facts)
{
    int width = 0;
    int height = 0;
    // The count is tested first, as w[1] and w[2] exist only with three words; w[0] is the word
    // "screen" itself.
    if (w.size() < 3 || !Engine::Invariant::TryParseInt32(w[1], width) ||
        !Engine::Invariant::TryParseInt32(w[2], height) || width < 1 || height < 1 ||
        width > kMaxScreenSide || height > kMaxScreenSide)
    {
        return "screen needs a width and a height of 1 to 16384 pixels";
    }
    // The defaults for a line without options: the dpi that facts came with, and a usable area
    // covering the whole screen.
    facts = ScreenFacts{width, height, facts.dpi,
                        Rect{0, 0, static_cast<float>(width), static_cast<float>(height)}};
    std::size_t i = 3;
    // Options may come in either order, and a repeated one replaces the earlier. In "screen 1920
    // 1080 dpi 320 safe 0 40 1920 1000" i goes from 3 to 5 to 10, the word count.
    while (i < w.size())
    {
        // An option without enough words after it fails this test and ends in the last branch, so
        // a trailing "dpi" is reported as unexpected.
        if (w[i] == "dpi" && i + 1 < w.size())
        {
            if (!Engine::Invariant::TryParseFloat(w[i + 1], facts.dpi) ||
                !std::isfinite(facts.dpi) || facts.dpi <= 0)
            {
                return "dpi needs a positive number";
            }
            i += 2;
        }
        else if (w[i] == "safe" && i + 4 < w.size())
        {
            Rect r;
            // The far edges are checked as well as the corner: on a screen 1080 high, y 40 with
            // height 1000 ends at 1040 and fits, while height 1060 ends at 1100 and is refused.
            if (!ParseCoordinate(w[i + 1], r.x) || !ParseCoordinate(w[i + 2], r.y) ||
                !ParseCoordinate(w[i + 3], r.width) || !ParseCoordinate(w[i + 4], r.height) ||
                r.x < 0 || r.y < 0 || r.width < 0 || r.height < 0 ||
                r.x + r.width > static_cast<float>(width) ||
                r.y + r.height > static_cast<float>(height))
            {
                return "safe needs x y width height inside the screen";
            }
            facts.safeArea = r;
            i += 5;
        }
        else
        {
            return "unexpected '" + std::string(w[i]) + "' on the screen line";
        }
    }
    return {};
}

// The event of one line, or an error text.
std::string ParseEvent(const std::vector<std::string_view>& w, TouchScript::Event& e)
{
    // The words at 0, 1 and 2 are read below without another check. A line of one or two words
    // gets this text even if its first word is unknown.
    if (w.size() < 3)
    {
        return "expected 'frame N' or 'time S' and an event";
    }
    if (w[0] == "frame")
    {
        // A line placed by frame leaves time at -1, which is how playback tells it from a timed
        // one.
        if (!Engine::Invariant::TryParseInt32(w[1], e.frame) || e.frame < 1 || e.frame > kMaxFrame)
        {
            return "the frame must be a whole number from 1";
        }
    }
    else if (w[0] == "time")
    {
        if (!Engine::Invariant::TryParseDouble(w[1], e.time) || !std::isfinite(e.time) ||
            e.time < 0 || e.time > kMaxTime)
        {
            return "the time must be seconds from 0";
        }
    }
    else
    {
        return "unknown line '" + std::string(w[0]) + "'";
    }

    const std::string_view what = w[2];
    if (what == "touch")
    {
        // The exact count refuses missing and surplus words alike: "frame 3 touch 0 began 100 200"
        // is seven.
        if (w.size() != 7)
        {
            return "touch needs a finger, a phase, x and y";
        }
        e.kind = TouchScript::Kind::Touch;
        if (!Engine::Invariant::TryParseInt32(w[3], e.fingerId) || e.fingerId < 0 ||
            e.fingerId >= TouchScript::kMaxFingers)
        {
            return Engine::Format("the finger must be 0 to {0}", TouchScript::kMaxFingers - 1);
        }
        const std::optional<TouchPhase> phase = ParsePhase(w[4]);
        if (!phase)
        {
            return "unknown phase '" + std::string(w[4]) + "'";
        }
        e.phase = *phase;
        if (!ParseCoordinate(w[5], e.position.x) || !ParseCoordinate(w[6], e.position.y))
        {
            return "x and y must be numbers of pixels";
        }
        return {};
    }
    if (what == "back")
    {
        e.kind = TouchScript::Kind::Back;
        return w.size() == 3 ? std::string() : "back takes nothing more";
    }
    if (what == "focus" || what == "pause")
    {
        e.kind = what == "focus" ? TouchScript::Kind::Focus : TouchScript::Kind::Pause;
        if (w.size() != 4 || (w[3] != "on" && w[3] != "off"))
        {
            return std::string(what) + " needs on or off";
        }
        // The check above let only "on" and "off" through, so false here means "off".
        e.on = w[3] == "on";
        return {};
    }
    if (what == "key")
    {
        e.kind = TouchScript::Kind::Key;
        if (w.size() != 5 || (w[4] != "down" && w[4] != "up"))
        {
            return "key needs a key code and down or up";
        }
        // Unlike the finger, whose limit is a count, kMaxKeyCode is itself an allowed value.
        if (!Engine::Invariant::TryParseInt32(w[3], e.keyCode) || e.keyCode < 0 ||
            e.keyCode > TouchScript::kMaxKeyCode)
        {
            return Engine::Format("the key code must be 0 to {0}", TouchScript::kMaxKeyCode);
        }
        e.on = w[4] == "down";
        return {};
    }
    return "unknown event '" + std::string(what) + "'";
}
}  // namespace

std::optional<TouchScript> TouchScript::Parse(std::string_view text,
                                              std::vector<std::string>& errors)
{
    TouchScript script;
    // The caller's list may already hold errors; only those added from here on make this parse
    // fail.
    const std::size_t before = errors.size();
    int lineNumber = 0;
    // The lines and words are views into text, but an Event holds plain values, so the returned
    // script does not depend on text.
    for (std::string_view line : Engine::Invariant::Split(text, '\n'))
    {
        ++lineNumber;
        auto fail = [&](const std::string& why)
        { errors.push_back(Engine::Format("line {0}: {1}", lineNumber, why)); };
        // Measured before trimming, so surrounding blanks count, and an overlong comment line is
        // an error too.
        if (line.size() > kMaxLineLength)
        {
            fail(Engine::Format("longer than {0} characters", kMaxLineLength));
            continue;
        }
        line = Engine::Invariant::Trim(line);
        // Past this test the line has at least one word, which words[0] below relies on.
        if (line.empty() || line.front() == '#')
        {
            continue;
        }
        const std::vector<std::string_view> words = Engine::Invariant::SplitWords(line);
        std::string why;
        if (words[0] == "screen")
        {
            ScreenFacts facts;
            // screen_ is set only by a line that parsed, so after a faulty screen line the next
            // one is still read on its own merits.
            why = script.screen_ ? "a second screen line" : ParseScreen(words, facts);
            if (why.empty())
            {
                script.screen_ = facts;
            }
        }
        else
        {
            Event e;
            e.line = lineNumber;
            why = ParseEvent(words, e);
            if (why.empty())
            {
                // Events stay in the order of their lines and are not sorted by due time, so
                // playback must look through the whole list.
                script.events_.push_back(e);
            }
        }
        if (!why.empty())
        {
            fail(why);
        }
    }
    if (errors.size() != before)
    {
        return std::nullopt;
    }
    return script;
}

std::optional<TouchScript> TouchScript::Load(const std::filesystem::path& file,
                                             std::vector<std::string>& errors)
{
    std::error_code ec;
    // The error_code overloads report a missing file through ec instead of throwing.
    const auto size = std::filesystem::file_size(file, ec);
    if (ec || !std::filesystem::is_regular_file(file, ec))
    {
        errors.push_back("cannot read " + file.string());
        return std::nullopt;
    }
    // Checked before the text is read into memory.
    if (size > kMaxBytes)
    {
        errors.push_back(Engine::Format("{0} is larger than {1} bytes", file.string(), kMaxBytes));
        return std::nullopt;
    }
    // Binary mode keeps the bytes as they are, with no line-end translation.
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A stream that could not be opened has its fail bit set without the end-of-file bit, which
    // tells it from an empty file.
    if (!in && !in.eof())
    {
        errors.push_back("cannot read " + file.string());
        return std::nullopt;
    }
    return Parse(text, errors);
}

}  // namespace Input
