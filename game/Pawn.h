#pragma once
// Actors with health: they take damage events at the root of their effector chain, turn each
// into one health change, show a floating health bar and hit effects, and take part in the
// play step. While enabled every pawn is listed in a registry keyed by its exact class.

#include <cstdint>
#include <functional>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "data/EffectType.h"
#include "game/Effector.h"
#include "game/GameStateManager.h"
#include "game/InstantiationData.h"

enum class HealthBarType : std::int32_t
{
    Normal = 0,
    Small = 1,
    Big = 2,
    Tentacle = 3,
};

// What a pawn needs of the level's assets and HUD to show itself. The level installs it;
// without one no bar or hit effect is shown.
class PawnPresentation
{
public:
    virtual ~PawnPresentation() = default;
    // The bar template of that type, or null.
    virtual const Engine::GameObject* HealthBarTemplate(HealthBarType type) const = 0;
    // The hit-effect template, or null when the level has none.
    virtual const Engine::GameObject* HitVfxTemplate() const = 0;
    // Where bars live; null while the level HUD does not exist.
    virtual Engine::Transform* HealthBarsRoot() const = 0;
    // Makes a newly spawned bar follow through the level's main camera.
    virtual void BindHealthBar(Engine::GameObject& bar) = 0;
    virtual void ShowHealthChange(Engine::GameObject& bar,
                                  const HealthChangeDescriptor& change) = 0;

    static PawnPresentation* Source() { return source_; }
    static void SetSource(PawnPresentation* source) { source_ = source; }

protected:
    PawnPresentation() = default;

private:
    static inline PawnPresentation* source_ = nullptr;
};

class Pawn : public Effector, public ISpawnable, public GameStateManager::IPlayUpdateable
{
public:
    static constexpr int kInvalidPawnID = 0;
    static constexpr float MAX_SAFE_TILT = 15.0f;
    enum PawnFlags : std::uint32_t
    {
        None = 0,
        Stasis = 1,
    };

    Pawn() = default;
    Pawn(const Pawn& other) = default;

    bool affectedByForces = false;
    bool canGetLured = false;
    bool canDance = false;
    bool triggersAutoZoom = false;
    std::uint32_t pawnFlags = None;
    std::int32_t health = 0;
    std::int32_t maxHealth = 0;
    std::int32_t deathAnimCount = 0;
    bool showHealthBarOnSpawn = false;
    bool showHealthBarOnDamage = false;
    HealthBarType healthBarType = HealthBarType::Normal;
    bool showHitVFX = false;
    Engine::Handle<Engine::GameObject> healthBar;

    int pawnID() const;
    glm::vec3 position() const;
    glm::quat rotation() const;

    void Configure(const InstantiationData& data) override;
    // The flags a template sets: affectedByForces, canGetLured, canDance, triggersAutoZoom,
    // showHealthBarOnSpawn, showHealthBarOnDamage, showHitVFX.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;
    bool IsAlive() const override { return health != 0; }
    void OnTakeDamage(DamageDescriptor& damage) override;

    virtual bool inGame() const { return (pawnFlags & Stasis) == 0 && IsAlive(); }
    virtual bool CanGetLured() const { return canGetLured; }
    virtual Engine::Transform* GetHealthBarFollowTransform() { return transform(); }
    // Scales every damage but a bullet's by the gadget multiplier of the chapter being played.
    virtual void AdjustDamage(DamageDescriptor& damage);
    virtual void OnHealthChange(const HealthChangeDescriptor& hpDesc);
    virtual void SpawnHitVFX(const HealthChangeDescriptor& hpDesc);
    virtual Engine::Transform* GetHitRoot() { return transform(); }
    virtual Engine::Transform* GetAutoZoomRoot() const { return transform(); }
    virtual float GetAutoZoomSize() const { return 0; }
    virtual void ResolveDamage(const HealthChangeDescriptor& hpDesc);
    virtual void ShowFx(EffectType effectType) { (void)effectType; }
    void PlayUpdate(float deltaTime) override { (void)deltaTime; }

    void SpawnHealthBar();
    void DespawnHealthBar();
    // While in game: adds to the health (no cap) and shows the effect unless NoEffect.
    void OnHeal(int amount, EffectType healEffectType);
    // Whether the local sniper sees this pawn's aim point, with nothing else in the way.
    bool CanSniperShootMe() const;
    // Tilts the pawn onto the ground below it, unless that tilts it beyond MAX_SAFE_TILT.
    void AlignToGround();
    // Warms the pool with 16 hit effects when the level has a template.
    static void WarmUpHitVFX();

    // The registry of enabled pawns by exact class.
    class Set
    {
    public:
        // Empties the registry and gives the pawn class and every declared class an entry.
        static void Initialize();
        // Declares a pawn class of the game (abstract ones too); it gets an entry now and at
        // every Initialize.
        template <class T>
        requires std::is_base_of_v<Pawn, T>
        static void DeclareClass() { DeclareClass(std::type_index(typeid(T))); }
        static void DeclareClass(std::type_index type);
        // False (logged) for a pawn whose class has no entry.
        static bool Register(Pawn& p);
        static void Unregister(Pawn& p);
        template <class T>
        static bool Get(std::vector<T*>& result)
        {
            result.clear();
            auto it = sets().find(std::type_index(typeid(T)));
            if (it == sets().end())
            {
                return false;
            }
            for (Pawn* p : it->second)
            {
                result.push_back(static_cast<T*>(p));
            }
            return true;
        }
        static const std::vector<Pawn*>& GetRaw() { return raw(); }
        static void Clear();

    private:
        static std::unordered_map<std::type_index, std::vector<Pawn*>>& sets();
        static std::vector<Pawn*>& raw();
        static std::vector<std::type_index>& declared();
    };

    template <class T>
    static bool Get(std::vector<T*>& result)
    {
        return Set::Get<T>(result);
    }
    // Every enabled pawn in the order they were enabled; callers must not change it.
    static const std::vector<Pawn*>& GetAllPawns() { return Set::GetRaw(); }
    static void InitializeSet() { Set::Initialize(); }

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Awake() override;
    void OnDestroy() override;
    virtual void OnPawnEnable() {}
    virtual void OnPawnDisable() {}
    virtual void OnPawnCreate() {}
    virtual void OnPawnDestroy() {}

private:
    bool registered_ = false;
};
