// What the in-run screens read of the profile: the prize of the wheel's selected segment.

#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <string>

#include "meta/InRunProfileLink.h"
#include "meta/PlayerProfile.h"
#include "support/ConsoleRecorder.h"

namespace
{
using Segment = PlayerProfile::SegmentDefinition;

std::shared_ptr<Segment> Wedge(std::int32_t id, Segment::SegmentType type, std::string data)
{
    auto s = std::make_shared<Segment>();
    s->id = id;
    s->weight = 1;
    s->type = type;
    s->customData = std::move(data);
    return s;
}

TEST(InRunProfileLinkTest, TheWheelsPrizeIsItsSegmentsCashGoldOrTool)
{
    PlayerProfile::WheelDefinition wheel;
    wheel.Add(Wedge(3, Segment::SegmentType::Cash, "40"));
    wheel.Add(Wedge(4, Segment::SegmentType::Gold, "2"));
    wheel.Add(Wedge(5, Segment::SegmentType::Tool, "tool_clip"));
    const InRunProfileLink link;
    struct Case
    {
        int selected;
        std::string outcome;
        std::int32_t cash, gold;
    };
    const Case cases[] = {
        {3, "done", 40, 0},
        {4, "done", 0, 2},
        {5, "tool_clip", 0, 0},
    };
    for (const Case& c : cases)
    {
        const FE::InRunProfile::WheelPrize prize = link.WheelPrizeOf(std::any(wheel), c.selected);
        EXPECT_EQ(prize.outcome, c.outcome) << c.selected;
        EXPECT_EQ(prize.cash, c.cash) << c.selected;
        EXPECT_EQ(prize.gold, c.gold) << c.selected;
    }

    TestSupport::ConsoleRecorder console;
    const FE::InRunProfile::WheelPrize none = link.WheelPrizeOf(std::any(wheel), 9);
    EXPECT_EQ(none.outcome, "done");
    EXPECT_EQ(none.cash + none.gold, 0);
    EXPECT_TRUE(console.Contains(Engine::LogLevel::Warning, "The wheel names no segment 9"));
}
}  // namespace
