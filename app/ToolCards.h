#pragma once
// What the scripted player makes of the tool choice between waves: the cards in the order it
// wants them (what keeps the van whole, then what kills faster), a respin when the hand holds
// none of those and the screen offers one it can pay for (an advert's or a free one before
// cash), and the picked tool's upgrade when an advert or nothing pays for it (the cash goes on
// perks, which last beyond the run).

#include <set>
#include <string>
#include <vector>

namespace UI
{
class Button;
}

// One a run: it remembers the hands it has been dealt.
class ToolCards
{
public:
    // Puts the screen's buttons in the order the player presses them, the respin first when it
    // takes one and without the respins otherwise; false while a card still spins, as the cards
    // are read once they have all stopped.
    bool Order(std::vector<UI::Button*>& buttons);

    // Puts the upgrade offer's buttons in the order the player presses them: an upgrade for an
    // advert or a free one first, else what the screen shows first.
    static void OrderUpgrade(std::vector<UI::Button*>& buttons);

private:
    std::string shown_;  // the hand on screen at the last look
    // The hands dealt so far: one dealt again came back from a respin whose advert did not play,
    // and is not respun again.
    std::set<std::string> dealt_;
    bool dealtAgain_ = false;
};
