#pragma once
// "Suburbs" (three prey routes) in a chapter of the chase mode, the built-in one by default,
// with the crew manager and the van at hand. Shared by the crew's and the HUD's chase tests.

#include <cstdint>
#include <string_view>
#include <vector>

#include "ZombieLevel.h"
#include "data/GameDataManager.h"
#include "data/GameGlobals.h"
#include "effects/AudioController.h"
#include "enemies/GetawayVan.h"
#include "enemies/HuntedPath.h"
#include "enemies/ScavengerManager.h"

namespace TestSupport
{
struct ChaseProfile final : Constants::RunProfile
{
    std::int32_t xp() const override { return 0; }
    std::int32_t GetLastChapterUnlocked() const override { return 0; }
    float GetPerkTotal(std::string_view, bool, bool) const override { return 0; }
    Kv4::Dataset* userData() const override { return nullptr; }
    Kv4::DataSection* savedGameData() const override { return nullptr; }
    std::int32_t matchChapterId() const override { return chapter; }
    std::int32_t chapter = 4;  // the built-in chase chapter
};

class ChaseLevel : public ZombieLevel
{
protected:
    explicit ChaseLevel(int chapter)
    {
        AudioController::FindOrLoad();
        profile.chapter = chapter;
        Constants::RunProfile::SetSource(&profile);
        GameDataManager::instance()->chapterData().def = Constants::GetChapterById(chapter);
        Constants::GameGlobals::scavengerSpeed = 3.5f;
        Constants::GameGlobals::scavengerPanicSpeed = 5.5f;
        Constants::GameGlobals::scavengerHealth = 100;
        crew = ScavengerManager::instance();
        van = GetawayVan::instance();
    }
    ~ChaseLevel() override { Constants::RunProfile::SetSource(nullptr); }

    std::vector<Hunted*> Prey() const
    {
        std::vector<Hunted*> out;
        for (const auto& h : crew->scavengers)
        {
            if (auto* p = dynamic_cast<Hunted*>(h.get()))
            {
                out.push_back(p);
            }
        }
        return out;
    }

    ChaseProfile profile;
    ScavengerManager* crew = nullptr;
    GetawayVan* van = nullptr;
};
}  // namespace TestSupport
