#pragma once
// What the player would read of the dialogs: one line when a dialog opens or its texts change,
// one when it closes, for the menu's general and system dialogs and the in-run dialog.

#include <array>
#include <string>

namespace Headless
{
class DialogWatch
{
public:
    // Looks at the dialogs once (call it every frame).
    void Step();

private:
    struct Seen
    {
        bool open = false;
        std::string text;
    };
    std::array<Seen, 3> seen_;
};
}  // namespace Headless
