// The profile link of the game states without a profile: the wheel request and the game end
// still answer, so the states that wait for them move on.

#include <any>

#include <gtest/gtest.h>

#include "meta/RunMetaLink.h"
#include "support/FreshWorld.h"

namespace
{
class RunMetaLinkTest : public TestSupport::FreshWorld
{
};

TEST_F(RunMetaLinkTest, WithoutAProfileTheWheelFailsAndTheGameEndAnswersEmpty)
{
    RunMetaLink::Install();
    GameFlow::RunMeta* meta = GameFlow::RunMeta::Source();
    ASSERT_NE(meta, nullptr);

    int selected = 0;
    bool hadWheel = true;
    meta->RequestWheelSegments(
        "h", 0, [&](std::any wheel, int s) { selected = s, hadWheel = wheel.has_value(); });
    EXPECT_EQ(selected, -1);
    EXPECT_FALSE(hadWheel);

    bool answered = false, ok = true;
    meta->RequestGameEnd(1, true,
                         [&](bool success, int cash, int, int, int, int)
                         { answered = true, ok = success || cash != 0; });
    EXPECT_TRUE(answered);
    EXPECT_FALSE(ok);
    EXPECT_EQ(meta->GetChapterTimesPlayed(Constants::ChapterDef{}), 0);
    GameFlow::RunMeta::SetSource(nullptr);
}
}  // namespace
