// What the in-run screens read of the profile: the wheel's segments as the screen lays them out.

#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <string>
#include <tuple>

#include "meta/InRunProfileLink.h"
#include "meta/PlayerProfile.h"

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

TEST(InRunProfileLinkTest, TheWheelsSegmentsKeepTheirOrderTypesAndPrizes)
{
    PlayerProfile::WheelDefinition wheel;
    wheel.Add(Wedge(3, Segment::SegmentType::Cash, "40"));
    wheel.Add(Wedge(4, Segment::SegmentType::Gold, "2"));
    wheel.Add(Wedge(5, Segment::SegmentType::Tool, "tool_clip"));
    const InRunProfileLink link;
    const auto segments = link.WheelSegments(std::any(wheel));
    using Type = FE::InRunProfile::Segment::Type;
    ASSERT_EQ(segments.size(), 3u);
    const std::tuple<std::int32_t, Type, std::int32_t, std::string> wanted[] = {
        {3, Type::Cash, 40, ""}, {4, Type::Gold, 2, ""}, {5, Type::Tool, 0, "tool_clip"}};
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(segments[i].id, std::get<0>(wanted[i]));
        EXPECT_EQ(segments[i].type, std::get<1>(wanted[i]));
        EXPECT_EQ(segments[i].amount, std::get<2>(wanted[i]));
        EXPECT_EQ(segments[i].toolId, std::get<3>(wanted[i]));
        EXPECT_EQ(segments[i].weight, 1);
    }
    // Anything else handed on gives an empty wheel, which the screen shows as its error.
    EXPECT_TRUE(link.WheelSegments(std::any(42)).empty());
    EXPECT_TRUE(link.WheelSegments(std::any()).empty());
}
}  // namespace
