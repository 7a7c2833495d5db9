#pragma once
// A recorded run of input: touches, the back key, keys, focus and pause, one event a line,
// played into the input queue frame by frame (Input::System::PlayScript). The text format:
//
//   # a comment; blank lines are skipped
//   screen <width> <height> [dpi <dpi>] [safe <x> <y> <width> <height>]
//   frame <n> touch <finger> began|moved|stationary|ended|canceled <x> <y>
//   time <seconds> touch <finger> <phase> <x> <y>
//   frame <n> back
//   frame <n> focus on|off
//   frame <n> pause on|off
//   frame <n> key <code> down|up      (the engine's key code: 48 is "0", 100 "d", 304 shift)
//
// `frame n` is the n-th frame after playback starts (1 is the first); `time s` is the first
// frame at least s seconds of unscaled time after it. Positions are screen pixels, origin at
// the bottom left. Events due in the same frame are queued in the order of their lines.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input/Input.h"

namespace Input
{
class TouchScript
{
public:
    static constexpr std::size_t kMaxBytes = 4u << 20;
    static constexpr std::size_t kMaxLineLength = 256;
    static constexpr int kMaxFingers = 32;
    static constexpr int kMaxKeyCode = 509;

    enum class Kind : std::uint8_t
    {
        Touch,
        Back,
        Focus,
        Pause,
        Key,
    };

    struct Event
    {
        Kind kind = Kind::Touch;
        int frame = 0;       // due frame after the start; 0 when timed
        double time = -1.0;  // due seconds after the start; negative when by frame
        int fingerId = 0;
        TouchPhase phase = TouchPhase::Began;
        glm::vec2 position{0.0f};
        bool on = false;  // focus gained, pause entered, key down
        int keyCode = 0;
        int line = 0;
    };

    // The script in `text`, or nothing with one "line N: ..." entry in `errors` for each
    // malformed line.
    static std::optional<TouchScript> Parse(std::string_view text,
                                            std::vector<std::string>& errors);
    // The same from a file; a missing, unreadable or oversized file is one error.
    static std::optional<TouchScript> Load(const std::filesystem::path& file,
                                           std::vector<std::string>& errors);

    const std::vector<Event>& events() const { return events_; }
    const std::optional<ScreenFacts>& screen() const { return screen_; }

private:
    std::vector<Event> events_;
    std::optional<ScreenFacts> screen_;
};

}  // namespace Input
