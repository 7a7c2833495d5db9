#pragma once
// The small labels that float up from a hit: the damage dealt (larger for criticals), or for
// the loot zombie the cash a shot gives. The level's interface holds the manager, which takes
// labels from the level's pool, places them on its canvas over the hit point, shows at most 8
// a frame and gives each back when it has faded out after a second of play.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "data/ZombieDefs.h"
#include "game/DamageDescriptor.h"
#include "game/GameStateManager.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/render/Camera.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/RichText.h"

// The label styles by shot type; a component on the asset template "DamagePopupAssets".
class DamagePopupAssets final : public Engine::Component
{
public:
    static constexpr std::string_view kTemplateName = "DamagePopupAssets";

    // The first eight: bit 0 a head shot, bit 1 a critical, bit 2 a kill.
    enum class ShotType : std::int32_t
    {
        BODY_SHOT = 0,
        HEAD_SHOT = 1,
        BODY_SHOT_CRIT = 2,
        HEAD_SHOT_CRIT = 3,
        BODY_SHOT_KILL = 4,
        HEAD_SHOT_KILL = 5,
        BODY_SHOT_CRIT_KILL = 6,
        HEAD_SHOT_CRIT_KILL = 7,
        // Asks for the type to be worked out from the damage.
        NONE = 8,
        LOOT_SHOT = 9,
    };

    enum class PlayerStatus : std::int32_t
    {
        NONE, STUNNED, POISON, DISEASE, FROZEN, BIGHEAD, TELEPORTING, BOMBED, BUDDY_BEAMED,
        DEAD, BUSTED, HEALTH_BOOST, ADRENALINE_BOOST, ANTIDOTE, VAMPIRE, DISGUISED, IRON_BOOT,
        MINIME, INVISIBLE, DODGING, BOOGIE, ESCAPED, HOGGING, SIXTEEN, JAMMED, FLASHED, XRAY,
        DET_PACK, HEADSHOT, ZOMBIE_HEADSHOT, ZOMBIE_HEADSHOT_MINE, ZOMBIE_HEADSHOT_OTHER, ZAPPED,
        BURNED,
    };
    struct StatusSprite
    {
        PlayerStatus status = PlayerStatus::NONE;
        UI::Sprite* sprite = nullptr;
    };

    struct PopupData
    {
        ShotType shotType = ShotType::BODY_SHOT;
        glm::vec2 offset{0.0f};
        std::string extraTextKey;
        UI::Color textColor{1.0f};

        bool IsCrit() const;
        bool IsKill() const;
        bool UseScore() const { return shotType == ShotType::LOOT_SHOT; }
        // "[{0} - {1} : {2}]" with the type, the extra text key and the colour.
        std::string ToString() const;
    };

    std::vector<PopupData> popupDefs;
    std::vector<StatusSprite> statusSprites;

    static std::string_view ShotTypeName(ShotType type);
    static std::string_view PlayerStatusName(PlayerStatus status);
    static ShotType GetShotType(const HealthChangeDescriptor& hpDesc);
    // Null (logged) when the type has no definition.
    const PopupData* GetPopupData(ShotType shotType) const;
    const PopupData* GetPopupData(const HealthChangeDescriptor& hpDesc) const;
    // Null (logged) when the status has no sprite.
    UI::Sprite* GetPlayerStatusSprite(PlayerStatus status) const;

    // Scene properties popup=TYPE,r,g,b,a[,extraTextKey], once per shown type, and
    // statusSprite=STATUS,spriteName.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;
};

// One label: its parts are children of the pooled template "DamagePopup".
class DamagePopup final : public Engine::Component, public GameStateManager::IPlayUpdateable
{
public:
    static constexpr std::string_view kTemplateName = "DamagePopup";
    static inline float DRIFT_TIME = 1.0f;

    float driftSpeed = 35;
    int critTextScale = 120;

    Engine::Handle<UI::CanvasGroup> group;
    Engine::Handle<UI::Text> damageText;
    Engine::Handle<UI::Text> extraText;
    Engine::Handle<Engine::GameObject> scoreObject;
    Engine::Handle<UI::Text> scoreText;
    Engine::Handle<UI::Image> image;

    // Where the level shows its interface; without a render mesh labels are placed on the
    // canvas, with one on the mesh through the interface camera.
    struct Placement
    {
        const Render::Camera* cam = nullptr;
        const Render::Camera* uiCamera = nullptr;
        UI::RectTransform* canvas = nullptr;
        const Engine::GameObject* renderMesh = nullptr;
    };

    void SetupPopup(const DamagePopupAssets::PopupData* def, int damage, int score,
                    glm::vec3 position, const Placement& placement);
    // A status label: the sprite over a point, shown from the first frame of its life.
    void SetupStatus(UI::Sprite* sprite, glm::vec3 position, const Placement& placement);
    void PlayUpdate(float deltaTime) override;
    // Stops the label where it stands.
    void OnDestroyed() { running_ = false; }

    float time() const { return time_; }
    bool running() const { return running_; }
    glm::vec3 position() const { return position_; }
    bool isCrit() const { return isCrit_; }

    // Scene properties: group, damageText, extraText, scoreObject, scoreText, image (child
    // paths; "." is this object), driftSpeed, critTextScale.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void Finish();
    void Place(glm::vec3 viewport);

    std::string paths_[6];
    float time_ = 0;
    glm::vec3 position_{0.0f};
    Engine::Handle<Render::Camera> cam_;
    Engine::Handle<UI::RectTransform> canvasRect_;
    Engine::Handle<Render::Camera> uiCamera_;
    Engine::Handle<Engine::GameObject> renderMesh_;
    glm::vec3 offset_{0.0f};
    bool isCrit_ = false;
    bool isImage_ = false;
    bool running_ = false;
};

// The level interface's manager of the labels.
class DamagePopups final : public Engine::Component
{
public:
    static constexpr int MAX_POPUPS_PER_FRAME = 8;
    static constexpr int kWarmCount = 25;

    // The level's manager, or null.
    static DamagePopups* instance();
    static int popupsThisFrame() { return popupsThisFrame_; }
    // Registers "DamagePopups", "DamagePopup" and "DamagePopupAssets" and the two templates.
    static void Connect();
    // Makes the enemies' damage labels show on the level's manager.
    static void Install();

    float critScale = 1.6f;
    Engine::Handle<Render::Camera> uiCamera;
    // The object the interface is shown on as a mesh, when it is.
    Engine::Handle<Engine::GameObject> renderMesh;

    // A zombie's label with the score its kind gives for the damage.
    void ShowPopup(const HealthChangeDescriptor& hpDesc, const Constants::ZombieDef& def);
    // NONE works the type out from the health change.
    void ShowPopup(const HealthChangeDescriptor& hpDesc, int score,
                   DamagePopupAssets::ShotType shotTypeOverride);
    // A status label over an object; nothing in the game calls it.
    void AddSpriteEffect(const Engine::GameObject& object, glm::vec3 offset,
                         DamagePopupAssets::PlayerStatus status);
    // Finishes every showing label, the last first.
    void Cleanup();
    const std::vector<Engine::Handle<DamagePopup>>& ActivePopups() const { return activePopups_; }
    // The label asset set the level loaded, else the built-in one.
    const DamagePopupAssets* assets() const;
    // Returns a finished label to the pool.
    void Release(DamagePopup& popup);

    // "uiCamera", "renderMesh" (child paths).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    Engine::Routine WarmUp();
    DamagePopup* TakeLabel(float scale);
    DamagePopup::Placement placement() const;
    std::string uiCameraPath_, renderMeshPath_;

    static inline int popupsThisFrame_ = 0;
    std::vector<Engine::Handle<DamagePopup>> activePopups_;
};
