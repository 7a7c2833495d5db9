// What `--through N` plays next from what the Play screen shows: each chapter up to N until it
// is won, an open chapter again for the stars a locked one needs, and an end once a chapter
// has had its tries.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/ChapterPlan.h"

namespace
{
using Shown = ChapterPlan::Shown;

Shown Won(std::int32_t id, int stars) { return {id, true, true, stars, id != 0}; }
Shown Open(std::int32_t id) { return {id, false, true, 0, id != 0}; }
Shown Locked(std::int32_t id) { return {id, false, false, 0, id != 0}; }

struct Case
{
    const char* name;
    std::int32_t through;
    std::vector<Shown> shown;
    std::optional<std::int32_t> next;
};

class ChapterPlanNext : public ::testing::TestWithParam<Case>
{
};

TEST_P(ChapterPlanNext, PlaysWhatThePlayScreenLeavesToWin)
{
    ChapterPlan plan(GetParam().through);
    EXPECT_EQ(plan.Next(GetParam().shown), GetParam().next);
    EXPECT_EQ(plan.done(), !GetParam().next && plan.why().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Chapters, ChapterPlanNext,
    ::testing::Values(
        Case{"FirstChapterOfANewPlayer", 4, {Open(0), Locked(1), Locked(2), Locked(3), Locked(4)}, 0},
        Case{"NextOpenChapterInOrder", 4, {Won(0, 3), Won(1, 3), Open(2), Locked(3), Locked(4)}, 2},
        // A chapter that came with one star is played again for the two the next one needs.
        Case{"StarsForTheNextChapter", 4, {Won(0, 3), Won(1, 1), Locked(2), Locked(3), Locked(4)}, 1},
        // The chapter between is still to be won once the last one is: the last one's win is
        // not the end.
        Case{"AChapterBeforeTheLastStillToWin", 4, {Won(0, 3), Won(1, 3), Won(2, 1), Locked(3), Won(4, 3)}, 2},
        // The locked chapter needs stars, and the open chapter after it is still to be won.
        Case{"AnOpenChapterToWinGivesTheStarsFirst", 4, {Won(0, 3), Won(1, 3), Won(2, 1), Locked(3), Open(4)}, 4},
        Case{"FewestStarsWhenAllAreWon", 4, {Won(0, 3), Won(1, 3), Won(2, 1), Locked(3), Won(4, 2)}, 2},
        Case{"EveryChapterWon", 4, {Won(0, 3), Won(1, 1), Won(2, 1), Won(3, 1), Won(4, 3)}, std::nullopt},
        Case{"ThroughAnEarlierChapter", 1, {Won(0, 3), Won(1, 1)}, std::nullopt}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(ChapterPlan, TheFirstChapterIsNotReplayedForStarsThatDoNotCount)
{
    ChapterPlan plan(2);
    EXPECT_EQ(plan.Next({Won(0, 1), Won(1, 3), Locked(2)}), std::nullopt);
    EXPECT_FALSE(plan.done());
    EXPECT_EQ(plan.why(), "chapter 2 stays locked: no open chapter can win more stars in its tries");
}

TEST(ChapterPlan, AChapterIsGivenUpAfterItsTries)
{
    ChapterPlan plan(2);
    const std::vector<Shown> shown{Won(0, 3), Won(1, 3), Open(2)};
    for (int i = 0; i < ChapterPlan::kMaxTries; ++i)
    {
        ASSERT_EQ(plan.Next(shown), 2) << "try " << i + 1;
        plan.Played(2);
    }
    EXPECT_EQ(plan.Next(shown), std::nullopt);
    EXPECT_EQ(plan.why(), "chapter 2 was lost " + std::to_string(ChapterPlan::kMaxTries) + " times");
}

TEST(ChapterPlan, StarsComeFromAnotherChapterOnceOneHasHadItsTries)
{
    ChapterPlan plan(4);
    const std::vector<Shown> shown{Won(0, 3), Won(1, 2), Won(2, 1), Locked(3), Won(4, 2)};
    for (int i = 0; i < ChapterPlan::kMaxTries; ++i)
    {
        ASSERT_EQ(plan.Next(shown), 2);
        EXPECT_EQ(plan.reason(), "chapter 3 is locked");
        plan.Played(2);
    }
    EXPECT_EQ(plan.Next(shown), 1);
    for (int i = 0; i < ChapterPlan::kMaxTries; ++i)
    {
        plan.Played(1);
    }
    EXPECT_EQ(plan.Next(shown), 4);
    for (int i = 0; i < ChapterPlan::kMaxTries; ++i)
    {
        plan.Played(4);
    }
    EXPECT_EQ(plan.Next(shown), std::nullopt);
    EXPECT_EQ(plan.why(), "chapter 3 stays locked: no open chapter can win more stars in its tries");
}

TEST(ChapterPlan, AChapterBeyondTheTableIsRefused)
{
    ChapterPlan plan(7);
    EXPECT_EQ(plan.Next({Won(0, 3), Open(1)}), std::nullopt);
    EXPECT_EQ(plan.why(), "there is no chapter 7");
}
}  // namespace
