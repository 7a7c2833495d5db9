/*
 * Shows floating labels for damage, loot scores and player statuses, using pooled objects. A
 * request passes through the manager, which takes a label from the pool, looks up its colour or
 * sprite in the assets, sets it up and lists it as active. The label then moves and fades itself
 * in PlayUpdate and, when its time is up, hands itself back through Release, which takes it off
 * the list and returns it to the pool. Labels are reused, so set-up has to overwrite what the
 * previous use left behind. Enemy code reaches the manager through an installed link that drops
 * requests while no manager is registered.
 */
#include "effects/DamagePopups.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "enemies/DamagePopupSide.h"
#include "foundation/Debug.h"
#include "foundation/ObjectPool.h"
#include "game/GameController.h"
#include "game/PrefabSpawner.h"
#include "game/SceneChildren.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/engine/Format.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Resources.h"
#include "platform/input/Input.h"

namespace
{
using ShotType = DamagePopupAssets::ShotType;

// The position of a name is the numeric value of its ShotType: names are looked up by value and
// scene text is turned into a value by position. The first eight are combinations of the bits used
// in GetShotType.
constexpr std::array<std::string_view, 10> kShotTypeNames = {
    "BODY_SHOT",      "HEAD_SHOT",      "BODY_SHOT_CRIT",      "HEAD_SHOT_CRIT",
    "BODY_SHOT_KILL", "HEAD_SHOT_KILL", "BODY_SHOT_CRIT_KILL", "HEAD_SHOT_CRIT_KILL",
    "NONE",           "LOOT_SHOT"};
constexpr std::string_view kAssetsFile = "templates/DamagePopupAssets.template";
constexpr std::string_view kPopupFile = "templates/DamagePopup.template";
// DamagePopup::Awake reads the stored paths by these positions, so the order here and the indices
// there must change together.
constexpr std::array<std::string_view, 6> kPartNames = {
    "group", "damageText", "extraText", "scoreObject", "scoreText", "image"};
// Indexed by PlayerStatus value in both directions, like the shot type names; inserting a name in
// the middle would shift the statuses after it.
constexpr std::array<std::string_view, 34> kStatusNames = {
    "NONE",         "STUNNED",          "POISON",          "DISEASE",
    "FROZEN",       "BIGHEAD",          "TELEPORTING",     "BOMBED",
    "BUDDY_BEAMED", "DEAD",             "BUSTED",          "HEALTH_BOOST",
    "ADRENALINE_BOOST", "ANTIDOTE",     "VAMPIRE",         "DISGUISED",
    "IRON_BOOT",    "MINIME",           "INVISIBLE",       "DODGING",
    "BOOGIE",       "ESCAPED",          "HOGGING",         "SIXTEEN",
    "JAMMED",       "FLASHED",          "XRAY",            "DET_PACK",
    "HEADSHOT",     "ZOMBIE_HEADSHOT",  "ZOMBIE_HEADSHOT_MINE", "ZOMBIE_HEADSHOT_OTHER",
    "ZAPPED",       "BURNED"};

// Keeping the handle inside a function means it is constructed on first use, whatever order static
// objects are initialised in.
Engine::Handle<DamagePopups>& Registered()
{
    static Engine::Handle<DamagePopups> registered;
    return registered;
}

bool IsCritType(ShotType type)
{
    // Bit 2 marks a critical hit, which gives the values 2, 3, 6 and 7. Values from 8 on are not
    // bit combinations and never count as critical.
    const int t = static_cast<int>(type);
    return t < 8 && (t & 2) != 0;
}

template <class T>
void FindPart(const Engine::Component& c, const std::string& path, Engine::Handle<T>& part)
{
    // A path of "." stands for the component's own object, which a search among children would not
    // cover.
    if (path == ".")
    {
        part = c.GetComponent<T>();
        return;
    }
    GameFlow::FindChildComponent(c, path, part);
}

// The enemies' labels on the level's manager.
class PopupLink final : public DamagePopupSide
{
public:
    void ShowPopup(const HealthChangeDescriptor& hpDesc, const Constants::ZombieDef& def) override
    {
        if (DamagePopups* popups = DamagePopups::instance())
        {
            popups->ShowPopup(hpDesc, def);
        }
    }
    void ShowScorePopup(const HealthChangeDescriptor& hpDesc, int score, bool loot) override
    {
        if (DamagePopups* popups = DamagePopups::instance())
        {
            // Passing NONE does not suppress the label: it makes the manager work out the type
            // from the damage itself.
            popups->ShowPopup(hpDesc, score, loot ? ShotType::LOOT_SHOT : ShotType::NONE);
        }
    }
};
}  // namespace

// [SECTION] DamagePopupAssets

bool DamagePopupAssets::PopupData::IsCrit() const
{
    return IsCritType(shotType);
}

bool DamagePopupAssets::PopupData::IsKill() const
{
    const int t = static_cast<int>(shotType);
    // These are the four values with the kill bit, 4, set.
    return t >= 4 && t <= 7;
}

std::string DamagePopupAssets::PopupData::ToString() const
{
    return Engine::Format("[{0} - {1} : {2}]", ShotTypeName(shotType), extraTextKey,
                          Engine::Format("RGBA({0}, {1}, {2}, {3})", textColor.r, textColor.g,
                                         textColor.b, textColor.a));
}

std::string_view DamagePopupAssets::ShotTypeName(ShotType type)
{
    // A negative value becomes a huge unsigned index, so it too falls through to "?".
    const auto i = static_cast<std::size_t>(type);
    return i < kShotTypeNames.size() ? kShotTypeNames[i] : "?";
}

ShotType DamagePopupAssets::GetShotType(const HealthChangeDescriptor& hpDesc)
{
    const DamageDescriptor& d = hpDesc.damageDescriptor;
    // Adds 1 for a headshot, 2 for a critical hit and 4 when no health is left. A critical
    // headshot that kills gives 7, HEAD_SHOT_CRIT_KILL.
    return static_cast<ShotType>((d.headshot ? 1 : 0) + (d.critical ? 2 : 0) +
                                 (hpDesc.health <= 0 ? 4 : 0));
}

const DamagePopupAssets::PopupData* DamagePopupAssets::GetPopupData(ShotType shotType) const
{
    // The first definition of a type wins, so a later duplicate has no effect. A missing one is
    // logged and gives null, which SetupPopup accepts.
    for (const PopupData& def : popupDefs)
    {
        if (def.shotType == shotType)
        {
            return &def;
        }
    }
    Kv4::Debug::LogErrorf("Missing def for popup type: {0}", ShotTypeName(shotType));
    return nullptr;
}

const DamagePopupAssets::PopupData* DamagePopupAssets::GetPopupData(
    const HealthChangeDescriptor& hpDesc) const
{
    return GetPopupData(GetShotType(hpDesc));
}

std::string_view DamagePopupAssets::PlayerStatusName(PlayerStatus status)
{
    const auto i = static_cast<std::size_t>(status);
    return i < kStatusNames.size() ? kStatusNames[i] : "UNKNOWN";
}

UI::Sprite* DamagePopupAssets::GetPlayerStatusSprite(PlayerStatus status) const
{
    // Returns the first sprite listed for the status; null after logging when there is none.
    for (const StatusSprite& s : statusSprites)
    {
        if (s.status == status)
        {
            return s.sprite;
        }
    }
    Kv4::Debug::LogErrorf("Missing sprite for player status: {0}",
                          std::string(PlayerStatusName(status)));
    return nullptr;
}

bool DamagePopupAssets::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "statusSprite")
    {
        // The text is a status name, a comma and a sprite name. Only the first comma splits, and
        // text without a comma is refused because no sprite is looked up.
        const std::size_t comma = value.find(',');
        const auto named = std::find(kStatusNames.begin(), kStatusNames.end(),
                                     value.substr(0, comma));
        UI::Sprite* sprite = comma != std::string_view::npos
                                 ? UI::Sprite::Find(value.substr(comma + 1))
                                 : nullptr;
        if (named == kStatusNames.end() || sprite == nullptr)
        {
            return false;
        }
        statusSprites.push_back(
            {static_cast<PlayerStatus>(named - kStatusNames.begin()), sprite});
        return true;
    }
    if (key != "popup")
    {
        return false;
    }
    // Splits at every comma and keeps empty pieces, so "A,,B" gives three parts and an empty value
    // gives one. Keeping them matters because the parts are read by position.
    const std::vector<std::string_view> parts = [&]
    {
        std::vector<std::string_view> out;
        std::size_t from = 0;
        while (from <= value.size())
        {
            const std::size_t cut = value.find(',', from);
            out.push_back(value.substr(from, cut == std::string_view::npos ? cut : cut - from));
            if (cut == std::string_view::npos)
            {
                break;
            }
            from = cut + 1;
        }
        return out;
    }();
    // Five parts are the type name and four colour channels; a sixth is the key of the extra text.
    // For example "HEAD_SHOT,1,0,0,1" defines type 1 in opaque red with no key.
    if (parts.size() != 5 && parts.size() != 6)
    {
        return false;
    }
    const auto named = std::find(kShotTypeNames.begin(), kShotTypeNames.end(), parts[0]);
    if (named == kShotTypeNames.end())
    {
        return false;
    }
    // Built aside and added only once every channel has been read, so a bad value leaves popupDefs
    // unchanged.
    PopupData def;
    def.shotType = static_cast<ShotType>(named - kShotTypeNames.begin());
    for (int i = 0; i < 4; ++i)
    {
        if (!Engine::PropertyText::ReadFinite(parts[static_cast<std::size_t>(i) + 1],
                                              def.textColor[i]))
        {
            return false;
        }
    }
    if (parts.size() == 6)
    {
        def.extraTextKey = std::string(parts[5]);
    }
    popupDefs.push_back(std::move(def));
    return true;
}

// [SECTION] DamagePopup

bool DamagePopup::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (GameFlow::SetChildName(kPartNames, paths_, key, value))
    {
        return true;
    }
    if (key == "driftSpeed")
    {
        return Engine::PropertyText::ReadFinite(value, driftSpeed);
    }
    if (key == "critTextScale")
    {
        return Engine::PropertyText::ReadInt(value, critTextScale);
    }
    return false;
}

void DamagePopup::Awake()
{
    FindPart(*this, paths_[0], group);
    FindPart(*this, paths_[1], damageText);
    FindPart(*this, paths_[2], extraText);
    if (!scoreObject)
    {
        // This part is a whole object rather than a component, hence the separate lookup; one that
        // is already set is kept.
        scoreObject = GameFlow::ChildNamed(*this, paths_[3]);
    }
    FindPart(*this, paths_[4], scoreText);
    FindPart(*this, paths_[5], image);
}

void DamagePopup::OnEnable()
{
    // PlayUpdate is driven by this registration, so a label takes part only while it is enabled.
    GameStateManager::RegisterPlayUpdateable(this);
}

void DamagePopup::OnDisable()
{
    GameStateManager::UnRegisterPlayUpdateable(this);
}

void DamagePopup::SetupPopup(const DamagePopupAssets::PopupData* def, int damage, int score,
                             glm::vec3 position, const Placement& placement)
{
    position_ = position;
    time_ = DRIFT_TIME;
    // The placement carries const pointers while the handles hold non-const types; the casts only
    // bridge that, and the objects are read, not changed, through these handles.
    cam_ = const_cast<Render::Camera*>(placement.cam);
    uiCamera_ = const_cast<Render::Camera*>(placement.uiCamera);
    canvasRect_ = placement.canvas;
    renderMesh_ = const_cast<Engine::GameObject*>(placement.renderMesh);
    offset_ = glm::vec3(0.0f);
    isImage_ = false;
    // The image stays hidden until PlayUpdate has placed the label, so it does not appear at the
    // spot of an earlier use.
    if (image)
    {
        image->gameObject()->SetActive(false);
    }
    // Without a definition the label is plain: type NONE, white text and no critical size.
    const ShotType type = def != nullptr ? def->shotType : ShotType::NONE;
    isCrit_ = IsCritType(type);
    const UI::Color colour = def != nullptr ? def->textColor : UI::Color(1.0f);
    const bool loot = type == ShotType::LOOT_SHOT;
    if (damageText)
    {
        // The number is hidden for loot and for hits of 0, which is how a status label shows no
        // figure.
        damageText->gameObject()->SetActive(!loot && damage > 0);
        if (!loot)
        {
            const std::string amount = std::to_string(damage);
            // A critical hit is enlarged by a size tag in the text: with critTextScale at 150 and
            // a damage of 42 the text is "<size=150%>42".
            damageText->SetText(isCrit_ ? Engine::Format("<size={0}%>{1}", critTextScale, amount)
                                        : amount);
            damageText->SetColor(colour);
        }
    }
    if (scoreObject)
    {
        scoreObject->SetActive(loot);
    }
    // The score is written only for loot. For other types it is passed in but not displayed.
    if (loot && scoreText)
    {
        scoreText->SetText(std::to_string(score));
        scoreText->SetColor(colour);
    }
    if (extraText)
    {
        extraText->gameObject()->SetActive(false);
    }
    running_ = true;
}

void DamagePopup::SetupStatus(UI::Sprite* sprite, glm::vec3 position, const Placement& placement)
{
    // Must come first, because SetupPopup clears isImage_ and hides the image. Null, 0 and 0 leave
    // the number and the score hidden.
    SetupPopup(nullptr, 0, 0, position, placement);
    isImage_ = true;
    if (image)
    {
        image->SetSprite(sprite);
    }
}

void DamagePopup::Place(glm::vec3 v)
{
    const Render::Camera* ui = uiCamera_.get();
    // With a render mesh and an interface camera, the label is laid over the mesh in local units;
    // otherwise it is anchored on the canvas.
    if (const Engine::GameObject* meshObject = renderMesh_.get(); meshObject != nullptr && ui != nullptr)
    {
        const Engine::Transform* mesh = meshObject->transform();
        const glm::vec3 s = ui->ViewportToScreenPoint(v);
        const float sw = static_cast<float>(Input::System::screen().width);
        const float sh = static_cast<float>(Input::System::screen().height);
        const glm::vec3 scale = mesh->localScale();
        const glm::vec3 at = mesh->localPosition();
        // Measures from the screen centre and scales to the mesh, whose height comes from its z
        // scale. On a screen 1920 wide with a scale.x of 10, a point at 1440 lands (1440 - 960) *
        // 10 / 1920 = 2.5 to the right of the mesh centre.
        transform()->SetLocalPosition(glm::vec3((s.x - sw / 2) * scale.x / sw + at.x,
                                                (s.y - sh / 2) * scale.z / sh + at.y, 0.0f) +
                                      offset_);
        return;
    }
    // The screen size stands in when there is no canvas.
    glm::vec2 size(Input::System::screen().width, Input::System::screen().height);
    if (const UI::RectTransform* canvas = canvasRect_.get())
    {
        size = canvas->rect().size;
    }
    if (auto* rect = GetComponent<UI::RectTransform>())
    {
        // Viewport coordinates run from 0 to 1 from a corner, while the anchored position is
        // counted from the middle: 0.75 on a canvas 800 wide gives 600 - 400 = 200.
        rect->anchoredPosition =
            glm::vec2(v.x * size.x - size.x / 2, v.y * size.y - size.y / 2) + glm::vec2(offset_);
    }
}

void DamagePopup::PlayUpdate(float deltaTime)
{
    const Render::Camera* cam = cam_.get();
    if (!running_ || cam == nullptr)
    {
        return;
    }
    time_ -= deltaTime;
    // The rise slows with the fourth power of the time left: full driftSpeed at 1, a sixteenth of
    // it at 0.5. The max is needed because an even power of a negative time would be positive and
    // lift the label again.
    position_.y += driftSpeed * deltaTime * std::pow(std::max(time_, 0.0f), 4.0f);
    const glm::vec3 v = cam->WorldToViewportPoint(position_);
    // Only a label on the canvas ends early here; one with a render mesh is still placed and runs
    // its full time.
    if (v.z < 0 && !renderMesh_)
    {
        // Behind the camera: nothing to point at.
        Finish();
        return;
    }
    Place(v);
    if (time_ > 0)
    {
        // Shown only now, after Place has moved the label to its new position.
        if (isImage_ && image && !image->gameObject()->activeSelf())
        {
            image->gameObject()->SetActive(true);
        }
        if (group)
        {
            // Stays nearly opaque and then drops quickly: alpha is about 0.94 with 0.5 left and
            // about 0.34 with 0.1 left.
            group->alpha = 1.0f - std::pow(1.0f - time_, 4.0f);
        }
        return;
    }
    Finish();
}

void DamagePopup::Finish()
{
    // Cleared before the label goes back, so that a further PlayUpdate returns at once and does
    // not release it twice.
    running_ = false;
    if (DamagePopups* manager = DamagePopups::instance())
    {
        manager->Release(*this);
    }
    else
    {
        gameObject()->SetActive(false);
    }
}

// [SECTION] DamagePopups

DamagePopups* DamagePopups::instance()
{
    return Registered().get();
}

void DamagePopups::Install()
{
    // One static link serves every call. It looks up the manager for each request, so it can be
    // installed before a manager exists and stays valid when the manager is replaced.
    static PopupLink link;
    DamagePopupSide::SetSource(&link);
}

void DamagePopups::Connect()
{
    Engine::ComponentTypes::Register<DamagePopups>("DamagePopups");
    Engine::ComponentTypes::Register<DamagePopup>("DamagePopup");
    Engine::ComponentTypes::Register<DamagePopupAssets>("DamagePopupAssets");
    // The static makes the template registration run once however often Connect is called. The
    // second file is registered only if the first succeeds.
    static const bool registered =
        Engine::Resources::RegisterTemplateFile(std::string(DamagePopupAssets::kTemplateName),
                                                kAssetsFile) &&
        Engine::Resources::RegisterTemplateFile(std::string(DamagePopup::kTemplateName),
                                                kPopupFile);
    (void)registered;
}

void DamagePopups::Awake()
{
    activePopups_.reserve(kWarmCount);
    // The scene paths are used only for handles that nothing has set.
    if (!uiCamera && !uiCameraPath_.empty())
    {
        FindPart(*this, uiCameraPath_, uiCamera);
    }
    if (!renderMesh && !renderMeshPath_.empty())
    {
        const Engine::Transform* t = transform()->Find(renderMeshPath_);
        renderMesh = t != nullptr ? t->gameObject() : nullptr;
    }
}

void DamagePopups::Start()
{
    // A routine is used because warming the pool has to wait for the spawner.
    StartRoutine(WarmUp());
}

Engine::Routine DamagePopups::WarmUp()
{
    if (Registered().get() == this)
    {
        co_return;
    }
    // Registered before the wait, so labels can be requested while the pool is still cold. A newer
    // manager takes over from an older one here.
    Registered() = Engine::Handle<DamagePopups>(this);
    co_await Engine::WaitUntil{[] { return PrefabSpawner::Ready(); }};
    if (const Engine::GameObject* templ = Engine::Resources::Load(DamagePopup::kTemplateName))
    {
        Kv4::ObjectPoolAux::WarmPool(PrefabSpawner::instance(), templ, kWarmCount);
    }
}

void DamagePopups::OnDestroy()
{
    // A manager that has already been replaced must not clear its successor's registration.
    if (Registered().get() == this)
    {
        Registered().Reset();
    }
}

void DamagePopups::Update()
{
    // Starts a new allowance for the per-frame limit in ShowPopup.
    popupsThisFrame_ = 0;
}

const DamagePopupAssets* DamagePopups::assets() const
{
    // The asset object supplied by the game controller comes first and the resource template is
    // the fallback. The result can be null, and both callers check for it.
    const auto* loaded = dynamic_cast<const Engine::GameObject*>(GameController::popupAssets());
    if (loaded == nullptr)
    {
        loaded = Engine::Resources::Load(DamagePopupAssets::kTemplateName);
    }
    return loaded != nullptr ? loaded->GetComponent<DamagePopupAssets>() : nullptr;
}

void DamagePopups::ShowPopup(const HealthChangeDescriptor& hpDesc, const Constants::ZombieDef& def)
{
    const DamageDescriptor& d = hpDesc.damageDescriptor;
    // A gadget decides the score before a headshot does, so a headshot made with a gadget earns
    // score_gadget.
    const int score = d.IsFromGadget() ? def.score_gadget
                      : d.headshot     ? def.score_headshot
                                       : def.score;
    ShowPopup(hpDesc, score, ShotType::NONE);
}

void DamagePopups::ShowPopup(const HealthChangeDescriptor& hpDesc, int score,
                             ShotType shotTypeOverride)
{
    const DamageDescriptor& d = hpDesc.damageDescriptor;
    // Only real damage can be suppressed by the show flag; a change with an amount of 0 or less
    // goes on even when the flag is off.
    if (d.amount > 0 && !d.show)
    {
        return;
    }
    if (popupsThisFrame_ >= MAX_POPUPS_PER_FRAME)
    {
        return;
    }
    // Counted before a label is taken, so a request that finds no label also uses up one of the
    // frame's places.
    ++popupsThisFrame_;
    // The scale follows the headshot flag, not the critical one; critical hits are enlarged in the
    // text instead.
    DamagePopup* popup = TakeLabel(d.headshot ? critScale : 1.0f);
    if (popup == nullptr)
    {
        return;
    }
    const ShotType type = shotTypeOverride == ShotType::NONE
                              ? DamagePopupAssets::GetShotType(hpDesc)
                              : shotTypeOverride;
    const DamagePopupAssets* set = assets();
    const DamagePopupAssets::PopupData* def = set != nullptr ? set->GetPopupData(type) : nullptr;
    popup->SetupPopup(def, d.amount, score, d.hitPoint, placement());
    activePopups_.emplace_back(popup);
}

DamagePopup* DamagePopups::TakeLabel(float scale)
{
    const Engine::GameObject* templ = Engine::Resources::Load(DamagePopup::kTemplateName);
    Engine::GameObject* label = templ != nullptr
                                    ? PrefabSpawner::InstantiatePooled(
                                          templ, glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f))
                                    : nullptr;
    DamagePopup* popup = label != nullptr ? label->GetComponent<DamagePopup>() : nullptr;
    if (popup == nullptr)
    {
        return nullptr;
    }
    // Parent and scale are set before activation. The scale is written for every use because a
    // pooled label may still carry critScale from its last one.
    label->transform()->SetParent(transform(), false);
    label->transform()->SetLocalScale(glm::vec3(scale));
    label->SetActive(true);
    return popup;
}

DamagePopup::Placement DamagePopups::placement() const
{
    // Worked out for each label, so a new one gets the current main camera while labels already
    // running keep theirs.
    UI::Canvas* canvas = GetComponentInParent<UI::Canvas>();
    return {Render::Camera::main(), uiCamera.get(),
            canvas != nullptr ? canvas->GetComponent<UI::RectTransform>() : nullptr,
            renderMesh.get()};
}

void DamagePopups::AddSpriteEffect(const Engine::GameObject& object, glm::vec3 offset,
                                   DamagePopupAssets::PlayerStatus status)
{
    const bool headshot = status == DamagePopupAssets::PlayerStatus::HEADSHOT;
    DamagePopup* popup = TakeLabel(headshot ? critScale : 1.0f);
    if (popup == nullptr)
    {
        return;
    }
    const DamagePopupAssets* set = assets();
    // The position is read once, so the label does not follow the object afterwards. Status labels
    // do not count towards the per-frame limit.
    popup->SetupStatus(set != nullptr ? set->GetPlayerStatusSprite(status) : nullptr,
                       object.transform()->position() + offset, placement());
    activePopups_.emplace_back(popup);
}

bool DamagePopups::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "uiCamera" || key == "renderMesh")
    {
        (key == "uiCamera" ? uiCameraPath_ : renderMeshPath_) = std::string(value);
        return true;
    }
    return false;
}

void DamagePopups::Release(DamagePopup& popup)
{
    // The label leaves the active list before it goes to the pool, so Cleanup cannot release it a
    // second time. One that is not listed is still returned.
    const auto at = std::find_if(activePopups_.begin(), activePopups_.end(),
                                 [&](const auto& p) { return p.get() == &popup; });
    if (at != activePopups_.end())
    {
        activePopups_.erase(at);
    }
    if (PrefabSpawner* pool = PrefabSpawner::instance())
    {
        Kv4::ObjectPoolAux::DestroyPooled(pool, popup.gameObject());
    }
    else
    {
        popup.gameObject()->SetActive(false);
    }
}

void DamagePopups::Cleanup()
{
    // Release erases the label from the list, which is what moves this loop on. A handle whose
    // label is gone cannot be released and has to be popped here, or the loop would never end.
    while (!activePopups_.empty())
    {
        DamagePopup* popup = activePopups_.back().get();
        if (popup == nullptr)
        {
            activePopups_.pop_back();
            continue;
        }
        Release(*popup);
    }
}
