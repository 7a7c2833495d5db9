#pragma once
// What `holdout play --through N` plays next, from what the Play screen shows of each chapter
// (won, its best stars, locked or open): the first chapter up to N not yet won once it is open;
// while that one is locked, the open chapter whose stars can still grow the most, as its stars
// count towards the lock. A chapter is tried a few times at most before the player gives up.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

class ChapterPlan
{
public:
    explicit ChapterPlan(std::int32_t through) : through_(through) {}

    // The chapter to play now; none when chapter N is won (`done`) or nothing can be played
    // that would get there (`why` says what stands in the way).
    std::optional<std::int32_t> Next();
    void Played(std::int32_t chapter) { ++tries_[chapter]; }

    bool done() const { return done_; }
    const std::string& why() const { return why_; }

    static constexpr int kMaxTries = 4;

private:
    std::int32_t through_;
    std::map<std::int32_t, int> tries_;
    bool done_ = false;
    std::string why_;
};
