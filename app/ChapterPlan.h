#pragma once
// What `holdout play --through N` plays next, from what the Play screen shows of each chapter
// (won, its best stars, locked or open), as a player who means to finish every chapter up to N:
// the first of them not yet won once it is open; while that one is locked, an open chapter for
// the stars it needs, one still to be won first (its stars count too), else the one with the
// fewest. Each chapter gets a budget of tries, after which the player gives up on it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class ChapterPlan
{
public:
    // A chapter as the Play screen shows it.
    struct Shown
    {
        std::int32_t id = 0;
        bool won = false;
        bool open = false;
        int stars = 0;
        bool starsCount = true;  // its stars count towards the locks (not the first chapter's)
    };

    explicit ChapterPlan(std::int32_t through) : through_(through) {}

    // The chapter to play now, read from the player's record; none when every chapter up to N
    // is won (`done`) or nothing can be played that would get there (`why` says what stands in
    // the way).
    std::optional<std::int32_t> Next();
    // The same choice from the chapters up to N as shown, in the Play screen's order.
    std::optional<std::int32_t> Next(const std::vector<Shown>& chapters);
    void Played(std::int32_t chapter) { ++tries_[chapter]; }

    int tries(std::int32_t chapter) const
    {
        const auto it = tries_.find(chapter);
        return it != tries_.end() ? it->second : 0;
    }
    // Why the chapter chosen last is played for its stars; empty when it is played to be won.
    const std::string& reason() const { return reason_; }
    bool done() const { return done_; }
    const std::string& why() const { return why_; }

    // Enough for the few seeds whose three-star win of a chapter comes late, and an end to the
    // runs of a chapter that the player cannot win.
    static constexpr int kMaxTries = 20;

private:
    bool Tryable(std::int32_t chapter) const { return tries(chapter) < kMaxTries; }

    std::int32_t through_;
    std::map<std::int32_t, int> tries_;
    bool done_ = false;
    std::string why_;
    std::string reason_;
};
