#include "gadgets/BrainGadget.h"

#include <algorithm>
#include <limits>

#include "data/GadgetData.h"
#include "game/PrefabSpawner.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"

namespace
{
// The zombies' view of the lure list.
class LureList final : public BrainDecoys
{
public:
    std::optional<glm::vec3> GetBrainInRange(glm::vec3 point) const override
    {
        const BrainGadget::BrainPos brain = BrainGadget::GetBrainInRange(point);
        return brain.hasBrain ? std::optional<glm::vec3>(brain.pos) : std::nullopt;
    }
};
}  // namespace

BrainGadget::BrainPos BrainGadget::GetBrainInRange(glm::vec3 zombiePos)
{
    BrainPos answer;
    float best = std::numeric_limits<float>::infinity();
    for (const BrainData& brain : _brainPositions)
    {
        const float d = glm::distance(zombiePos, brain.pos);
        if (d < brain.range && d < best)
        {
            best = d;
            answer = BrainPos{true, brain.pos, d};
        }
    }
    return answer;
}

void BrainGadget::Install()
{
    static const LureList lures;
    BrainDecoys::SetSource(&lures);
}

bool BrainGadget::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "brainRoot")
    {
        brainRootPath_ = std::string(value);
        return true;
    }
    return false;
}

void BrainGadget::Awake()
{
    const Engine::Transform* t =
        brainRootPath_.empty() ? transform() : transform()->Find(brainRootPath_);
    brainRoot = t != nullptr ? t->gameObject() : gameObject();
}

void BrainGadget::OnEnable()
{
    if (!_registered)
    {
        GameStateManager::RegisterPlayUpdateable(this);
        _registered = true;
    }
    SetScale(0.0f);
}

void BrainGadget::OnDisable()
{
    if (_registered)
    {
        GameStateManager::UnRegisterPlayUpdateable(this);
        _registered = false;
    }
    const std::int32_t id = gameObject()->GetInstanceID();
    std::erase_if(_brainPositions, [id](const BrainData& b) { return b.id == id; });
    _look = Look::None;
}

void BrainGadget::Configure(const InstantiationData& data)
{
    std::shared_ptr<const BrainGadgetData> def;
    if (const auto* g = data.GetAs<std::shared_ptr<const GadgetData>>(
            InstantiationDataType::GadgetData, true))
    {
        def = std::dynamic_pointer_cast<const BrainGadgetData>(*g);
    }
    _lifeTime = def ? def->duration() : 0.0f;
    _brainPositions.push_back(BrainData{transform()->position(),
                                        def ? def->Range() : BrainGadgetData::DEFAULT_RANGE,
                                        gameObject()->GetInstanceID()});
    _isExiting = false;
    PlayIntro();
}

void BrainGadget::PlayUpdate(float deltaTime)
{
    _lifeTime -= deltaTime;
    if (_lifeTime <= 0 && !_isExiting)
    {
        PlayExit();
    }
}

void BrainGadget::PlayIntro()
{
    SetScale(0.0f);
    _isPlaying = true;
    _look = Look::Intro;
    _lookTime = 0;
}

void BrainGadget::PlayPulse()
{
    if (!_isPlaying)
    {
        _look = Look::None;
        return;
    }
    _look = Look::Pulse;
    _lookTime = 0;
}

void BrainGadget::PlayExit()
{
    _isPlaying = false;
    _isExiting = true;
    SetScale(1.0f);
    _look = Look::Exit;
    _lookTime = 0;
}

void BrainGadget::DoExit()
{
    SetScale(0.0f);
    _look = Look::None;
    PrefabSpawner::Despawn(gameObject());
}

void BrainGadget::Update()
{
    if (_look == Look::None)
    {
        return;
    }
    _lookTime += Engine::Time::deltaTime();
    switch (_look)
    {
        case Look::Intro:
            SetScale(std::min(_lookTime / showTime, 1.0f));
            if (_lookTime >= showTime)
            {
                PlayPulse();
            }
            break;
        case Look::Pulse:
            if (_lookTime >= pulseTime)
            {
                PlayPulse();
            }
            break;
        case Look::Exit:
            SetScale(1.0f - std::clamp((_lookTime - kShrinkStart) / kShrinkTime, 0.0f, 1.0f));
            if (_lookTime >= kExitTime)
            {
                DoExit();
            }
            break;
        case Look::None:
            break;
    }
}

void BrainGadget::SetScale(float s)
{
    if (Engine::GameObject* model = brainRoot.get())
    {
        model->transform()->SetLocalScale(glm::vec3(s));
    }
}

float BrainGadget::modelScale() const
{
    const Engine::GameObject* model = brainRoot.get();
    return model != nullptr ? model->transform()->localScale().x : 0.0f;
}
