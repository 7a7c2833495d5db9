/*
 * Keeps one face marker per racer and slides it along the bar by how near that racer is to the
 * van. `Configure` fills a pool of markers and measures the farthest spawn point, which becomes
 * the far end of the bar. `PlayUpdate` then reads the racers, hands markers to newcomers, ages the
 * dead faces and places the rest. A marker moves from the pool to `_racers`, then to
 * `_deadRacers`, and after a short delay back to the pool; `Clear` returns the markers of both
 * lists at once.
 */
#include "hud/HUDRaceBar.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "enemies/GetawayVan.h"
#include "enemies/ThiefBase.h"
#include "game/GameController.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Transform.h"
#include "platform/tween/Sequence.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UITweens.h"

namespace FE
{
namespace
{
using HudParts::SetActive;

constexpr std::string_view kBarKeys[] = {"markerPrefab", "faceContainer", "spawnRoot"};

// The masked enemies of the level, as the bar races them without another source.
void MaskedEnemies(std::vector<HudRacers::Racer>& out)
{
    // A dead enemy is left out altogether, so its key goes missing from the list and `PlayUpdate`
    // takes that as leaving the race.
    for (const ThiefBase* enemy : ThiefBase::zombies())
    {
        if (enemy != nullptr && enemy->maskInfo && enemy->IsAlive())
        {
            out.push_back(
                {enemy, enemy->transform()->position(), enemy->inGame(), nullptr, std::nullopt});
        }
    }
}
}  // namespace

bool HUDRaceMarker::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key != "faceIcon")
    {
        return false;
    }
    path_ = std::string(value);
    return true;
}

void HUDRaceMarker::Awake()
{
    if (path_.empty())
    {
        faceIcon = gameObject()->GetComponent<UI::Image>();
    }
    else
    {
        HudParts::FindPart(*this, path_, faceIcon);
    }
}

void HUDRaceMarker::Configure(UI::Sprite* mask)
{
    if (UI::Image* face = faceIcon.get())
    {
        face->SetSprite(mask);
        // White also undoes the fade: a reused marker still has the zero alpha that its last dead
        // face ended on.
        face->SetColor(UI::Color(1.0f));
    }
}

void HUDRaceMarker::SetFace(UI::Sprite* face)
{
    if (UI::Image* icon = faceIcon.get())
    {
        icon->SetSprite(face);
    }
}

// ---- the bar -------------------------------------------------------------------------------

bool HUDRaceBar::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "deathShowTime")
    {
        return Engine::PropertyText::ReadNonNegative(value, deathShowTime);
    }
    if (key == "deadFace")
    {
        deadFace = UI::Sprite::Find(value);
        return true;
    }
    return paths_.Keep(kBarKeys, key, value);
}

void HUDRaceBar::Awake()
{
    paths_.Find(*this, "markerPrefab", markerPrefab);
    paths_.Find(*this, "faceContainer", faceContainer);
    paths_.Find(*this, "spawnRoot", spawnRoot);
    if (markerPrefab)
    {
        SetActive(markerPrefab->gameObject(), false);
    }
}

Engine::Transform* HUDRaceBar::sleepersRoot() const
{
    return spawnRoot ? spawnRoot->transform() : transform();
}

HUDRaceMarker* HUDRaceBar::NewMarker()
{
    const HUDRaceMarker* prefab = markerPrefab.get();
    Engine::GameObject* copy =
        prefab != nullptr ? Engine::Instantiate(prefab->gameObject(), transform(), false) : nullptr;
    return copy != nullptr ? copy->GetComponent<HUDRaceMarker>() : nullptr;
}

HUDRaceMarker* HUDRaceBar::TakeMarker()
{
    // Pooled handles can outlive their objects, so empty ones are dropped until a live marker
    // turns up.
    while (!pool_.empty())
    {
        HUDRaceMarker* marker = pool_.back().get();
        pool_.pop_back();
        if (marker != nullptr)
        {
            return marker;
        }
    }
    return NewMarker();
}

void HUDRaceBar::ReturnMarker(const Engine::Handle<HUDRaceMarker>& marker)
{
    if (marker)
    {
        SetActive(marker->gameObject(), false);
        pool_.push_back(marker);
    }
}

void HUDRaceBar::Configure()
{
    // Tops the pool up to `kWarmMarkers`, so a second call makes only what is lacking. The break
    // matters: without a template no marker can be made and the loop would not end.
    while (static_cast<int>(pool_.size()) < kWarmMarkers)
    {
        HUDRaceMarker* marker = NewMarker();
        if (marker == nullptr)
        {
            break;
        }
        ReturnMarker(Engine::Handle<HUDRaceMarker>(marker));
    }
    _mainExitDistance = 0;
    GameController* level = GameController::instance();
    const GetawayVan* van = GetawayVan::instance();
    if (level == nullptr || van == nullptr)
    {
        return;
    }
    for (const auto& point : level->AllZombieSpawnPoints())
    {
        if (point)
        {
            // The farthest spawn point sets the scale, so a racer starting there stands at 0 and
            // one starting nearer is already some way along.
            _mainExitDistance = std::max(
                _mainExitDistance,
                glm::distance(point->transform()->position(), van->transform()->position()));
        }
    }
}

void HUDRaceBar::OnThiefSpawned(const void* racer, UI::Sprite* face)
{
    HUDRaceMarker* marker = TakeMarker();
    if (marker == nullptr)
    {
        return;
    }
    marker->Configure(face);
    Engine::Transform* t = marker->transform();
    // A new marker sits under the bar itself and a reused one keeps the position of its last race,
    // so all of this is set before it is shown.
    t->SetParent(faceContainer ? faceContainer->transform() : transform(), false);
    t->SetLocalScale(glm::vec3(1.0f));
    t->SetLocalPosition(glm::vec3(0.0f));
    SetActive(marker->gameObject(), true);
    _racers[racer] = marker;
}

void HUDRaceBar::PlayUpdate(float deltaTime)
{
    std::vector<HudRacers::Racer> racers;
    if (const HudRacers* source = HudRacers::Source())
    {
        source->Racers(racers);
    }
    else
    {
        MaskedEnemies(racers);
    }
    for (const HudRacers::Racer& r : racers)
    {
        if (r.inGame && _racers.find(r.key) == _racers.end())
        {
            OnThiefSpawned(r.key, r.face);
        }
    }

    // Dead faces are aged before this step's leavers are added below, so each gets its full time.
    // With a time of 1 and steps of 0.25 a face starts to fade on the fourth step.
    for (auto it = _deadRacers.begin(); it != _deadRacers.end();)
    {
        it->showTime -= deltaTime;
        if (it->showTime > 0)
        {
            ++it;
            continue;
        }
        if (HUDRaceMarker* marker = it->face.get(); marker != nullptr && marker->faceIcon)
        {
            UI::DoFade(*marker->faceIcon, 0, kDeadFadeSeconds);
        }
        // Copied out because the entry is erased below while the callback runs later. The return
        // delay of 0.6 is longer than the fade of 0.5, so the face is invisible before it is
        // switched off. The handle to the bar covers the bar being destroyed meanwhile.
        const Engine::Handle<HUDRaceMarker> face = it->face;
        const Engine::Handle<HUDRaceBar> self(this);
        Tween::NewSequence()
            .AppendInterval(kDeadReturnSeconds)
            .AppendCallback(
                [self, face]
                {
                    if (HUDRaceBar* bar = self.get())
                    {
                        bar->ReturnMarker(face);
                    }
                });
        it = _deadRacers.erase(it);
    }

    const GetawayVan* van = GetawayVan::instance();
    const auto* box = faceContainer ? faceContainer->GetComponent<UI::RectTransform>() : nullptr;
    const float width = box != nullptr ? box->rect().size.x : 0.0f;
    float leading = -std::numeric_limits<float>::max();
    HUDRaceMarker* front = nullptr;
    for (auto it = _racers.begin(); it != _racers.end();)
    {
        const auto found =
            std::find_if(racers.begin(), racers.end(),
                         [&](const HudRacers::Racer& r) { return r.key == it->first; });
        HUDRaceMarker* marker = it->second.get();
        if (found == racers.end() || !found->inGame)
        {
            if (marker != nullptr)
            {
                marker->SetFace(deadFace.get());
                // The marker keeps its place on the bar from here on, since only markers in
                // `_racers` are moved.
                _deadRacers.push_back({it->second, deathShowTime});
            }
            it = _racers.erase(it);
            continue;
        }
        if (const auto along = Place(*found, van); marker != nullptr && along)
        {
            marker->transform()->SetLocalPosition({along->share * width, 0.0f, 0.0f});
            if (along->lead > leading)
            {
                leading = along->lead;
                front = marker;
            }
        }
        ++it;
    }
    if (front != nullptr)
    {
        front->transform()->SetAsLastSibling();
    }
}

std::optional<HUDRaceBar::Standing> HUDRaceBar::Place(const HudRacers::Racer& racer,
                                                      const GetawayVan* van) const
{
    if (racer.progress)
    {
        const float share =
            std::isfinite(*racer.progress) ? std::clamp(*racer.progress, 0.0f, 1.0f) : 0.0f;
        return Standing{share, share};
    }
    if (van == nullptr)
    {
        return std::nullopt;
    }
    const float d = glm::distance(racer.position, van->transform()->position());
    // With a main distance of 40, a racer 10 away has 0.25 left and stands at 0.75, which is x 150
    // on a bar 200 wide. Its lead of -10 beats the -20 of one 20 away. Beyond 40 it waits at 0;
    // with no distance measured it stands at 1.
    const float left = _mainExitDistance > 0 ? std::clamp(d / _mainExitDistance, 0.0f, 1.0f) : 0.0f;
    return Standing{1.0f - left, -d};
}

void HUDRaceBar::Clear()
{
    // Markers waiting out their return delay are in neither list; their callback still hands them
    // back later.
    for (const DeadRacer& dead : _deadRacers)
    {
        ReturnMarker(dead.face);
    }
    _deadRacers.clear();
    for (const auto& [racer, marker] : _racers)
    {
        ReturnMarker(marker);
    }
    _racers.clear();
}

}  // namespace FE
