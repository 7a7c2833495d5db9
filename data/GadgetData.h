#pragma once
// Gadget definitions read from the rows of table "gadgets": one row per product and level,
// each naming the class of its kind. This is the definition side (the row's values, launch
// behaviour, pool size, slot needs); the gadget subsystem gives the kinds their behaviour in
// the world by registering classes derived from these under the same class names.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "data/Commodity.h"
#include "data/Constants.h"
#include "data/TableCells.h"
#include "foundation/ObscureData.h"
#include "platform/engine/Handle.h"

namespace Engine
{
class GameObject;
}
namespace Constants
{
class AreaEffectDef;
}

// Activation flags of a gadget.
enum class GadgetMode : std::int32_t
{
    Latent = 0,
    Transient = 1,
    Timeboxed = 2,
    Deferred = 4,
};
inline GadgetMode operator|(GadgetMode a, GadgetMode b)
{
    return static_cast<GadgetMode>(static_cast<std::int32_t>(a) | static_cast<std::int32_t>(b));
}
inline bool HasMode(GadgetMode set, GadgetMode flag)
{
    return (static_cast<std::int32_t>(set) & static_cast<std::int32_t>(flag)) != 0;
}

class GadgetData : public Constants::Commodity, public std::enable_shared_from_this<GadgetData>
{
public:
    enum class LaunchBehaviour : std::int32_t
    {
        None = 0,
        TriggerEffect = 1,
        PlaceObject = 2,
        LaunchObject = 3,
    };

    GadgetData() = default;
    ~GadgetData() override = default;

    // The level controller's cached template of a name, installed by the game flow; without
    // it no template resolves.
    static inline std::function<Engine::GameObject*(const std::string& name)> cachedAsset;

    // ---- commodity ----
    std::string productID() const override { return _productID; }
    bool available() const override { return _available; }
    std::string name() const override;
    Constants::ProductType productType() const override
    {
        return Constants::ProductType::SniperGadget;
    }
    std::string icon() const override { return _icon; }
    std::string description() const override;

    // ---- the kind's operations ----
    virtual LaunchBehaviour FiringBehaviour() const { return LaunchBehaviour::None; }
    // Pooled copies that warm-up prepares.
    virtual int WarmUpCount() const { return 1; }
    // The text of volume "gadget_description_text" under the product id, filled in.
    std::string ProcessDescription() const;
    // Replaces "[cooldown]", "[duration]" and the area-effect tokens, then the kind's own.
    virtual std::string FormatDescription(std::string ret) const;
    // Masked values the kind keeps: 3 for the base plus the kind's own.
    virtual int GetSlotRequirement() const { return 3; }
    // Fills the definition from one row (column name -> value). Kinds run the base first.
    virtual void Update(const Constants::ValueMap& values);
    // Resolves the template; the gadget subsystem's kinds also prepare its pooled copies.
    virtual void WarmUp() { Preload(); }
    // The base has no object to put into the world: it logs and does nothing.
    virtual void LaunchObject(std::int32_t sourcePlayerID, glm::vec3 targetPosition,
                              glm::vec3 launchPosition, glm::quat launchRotation);
    virtual void OnActivated() {}
    virtual void OnDeactivated() {}

    // ---- reads ----
    std::int32_t level() const { return GetInt(kLevelSlot); }
    float duration() const { return GetFloat(kDurationSlot); }
    float coolDown() const { return GetFloat(kCooldownSlot); }
    std::int32_t GetInt(int slot) const { return _data.GetInt(slot); }
    float GetFloat(int slot) const { return _data.GetFloat(slot); }
    std::int32_t areaEffectHash() const { return _areaEffectHash; }
    // The area effect named by "areafx"; none without one or when the game data lacks it.
    std::shared_ptr<Constants::AreaEffectDef> AreaEffectDef() const;
    // Resolves the template once: "asset name", else a disguise of the match's map picked
    // once, else "BushGadget". Nothing while the template resolves to nothing.
    void Preload() const;
    // The template, resolved first; null when none is found.
    Engine::GameObject* asset() const;

    std::string tag;
    GadgetMode mode = GadgetMode::Latent;
    std::string assetName;

protected:
    // Typed column reads into a new masked value; answer its slot.
    int ReadIntData(const Constants::ValueMap& values, const std::string& key, std::int32_t dv);
    int ReadFloatData(const Constants::ValueMap& values, const std::string& key, float dv);
    int ReadBoolData(const Constants::ValueMap& values, const std::string& key, bool dv);
    // A supplied value clamped into [min, max]; the default unclamped.
    int ReadRange(const Constants::ValueMap& values, const std::string& key, float min, float max,
                  float dv);
    int ReadRange(const Constants::ValueMap& values, const std::string& key, std::int32_t min,
                  std::int32_t max, std::int32_t dv);
    // The text cell turned into numbers by `parse`; element `masterIndex` goes into `slot`
    // when the list is that long. None when the column is absent.
    std::optional<std::vector<float>> ReadCustomData(
        const Constants::ValueMap& values, const std::string& key, int slot,
        const std::function<std::vector<float>(const std::string&)>& parse, int masterIndex);

    std::string _productID;
    bool _available = false;
    mutable std::string _fakeAssetName;
    mutable Engine::Handle<Engine::GameObject> _asset;
    std::int32_t _areaEffectHash = 0;
    std::string _icon;

private:
    static inline const std::string kDefaultAsset = "BushGadget";
    static constexpr int kLevelSlot = 0;
    static constexpr int kDurationSlot = 1;
    static constexpr int kCooldownSlot = 2;

    mutable ObscureData _data;
    bool _dataCreated = false;
};

using GadgetDataPtr = std::shared_ptr<GadgetData>;

// ---- kinds ------------------------------------------------------------------------------

class RPGGadgetData : public GadgetData
{
public:
    LaunchBehaviour FiringBehaviour() const override { return LaunchBehaviour::LaunchObject; }
    int GetSlotRequirement() const override { return GadgetData::GetSlotRequirement() + 3; }
    std::string FormatDescription(std::string ret) const override;
    void Update(const Constants::ValueMap& values) override;

    float startSpeed() const { return GetFloat(_startSpeed); }
    float finalSpeed() const { return GetFloat(_finalSpeed); }
    float accelerationTime() const { return GetFloat(_accelerationTime); }
    glm::vec3 launchOffset() const { return _launchOffset; }

private:
    int _startSpeed = 0, _finalSpeed = 0, _accelerationTime = 0;
    glm::vec3 _launchOffset{0.0f};
};

class MachineGunGadgetData : public GadgetData
{
public:
    LaunchBehaviour FiringBehaviour() const override { return LaunchBehaviour::TriggerEffect; }
    int GetSlotRequirement() const override { return GadgetData::GetSlotRequirement() + 4; }
    void Update(const Constants::ValueMap& values) override;

    float damage = 0.0f;
    float fireRate = 0.0f;
    float scatter = 0.0f;
    float recoil = 0.0f;
};

class VanTurretGadgetData : public MachineGunGadgetData
{
public:
    // The sniper's horizontal aim limit and trace point, kept while the turret is on.
    float originalAimLimit = 0.0f;
    Engine::Handle<Engine::GameObject> originalTraceTransform;
};

class TrapGadgetData : public GadgetData
{
public:
    LaunchBehaviour FiringBehaviour() const override { return LaunchBehaviour::PlaceObject; }
    int WarmUpCount() const override;
    int GetSlotRequirement() const override { return GadgetData::GetSlotRequirement() + 1; }
    void Update(const Constants::ValueMap& values) override;

    float triggerDelay() const { return GetFloat(_triggerDelay); }

private:
    int _triggerDelay = 0;
};

class TurretGadgetData : public GadgetData
{
public:
    LaunchBehaviour FiringBehaviour() const override { return LaunchBehaviour::PlaceObject; }
    int WarmUpCount() const override;
    int GetSlotRequirement() const override { return GadgetData::GetSlotRequirement() + 5; }
    void Update(const Constants::ValueMap& values) override;

    float range() const { return GetFloat(_range); }
    std::int32_t damage() const { return GetInt(_damage); }
    float rotationSpeed() const { return GetFloat(_rotationSpeed); }
    float fireRate() const { return GetFloat(_fireRate); }
    std::int32_t turretAmmo() const { return GetInt(_turretAmmo); }

private:
    int _range = 0, _damage = 0, _rotationSpeed = 0, _fireRate = 0, _turretAmmo = 0;
};

class DiscoGadgetData : public GadgetData
{
public:
    static constexpr float DEFAULT_MIN_ROTATION = 10.0f;
    static constexpr float DEFAULT_MAX_ROTATION = 45.0f;

    LaunchBehaviour FiringBehaviour() const override { return LaunchBehaviour::TriggerEffect; }
    int GetSlotRequirement() const override { return GadgetData::GetSlotRequirement() + 2; }
    void Update(const Constants::ValueMap& values) override;

    float minDanceRotation() const { return GetFloat(_minDanceRotation); }
    float maxDanceRotation() const { return GetFloat(_maxDanceRotation); }

private:
    int _minDanceRotation = 0, _maxDanceRotation = 0;
};

class DroneGadgetData : public GadgetData
{
public:
    LaunchBehaviour FiringBehaviour() const override { return LaunchBehaviour::LaunchObject; }
    int GetSlotRequirement() const override { return GadgetData::GetSlotRequirement() + 1; }
    std::string FormatDescription(std::string ret) const override;
    void Update(const Constants::ValueMap& values) override;

    std::int32_t Hits() const { return GetInt(_hits); }

private:
    int _hits = 0;
};

class BrainGadgetData : public GadgetData
{
public:
    static constexpr float DEFAULT_RANGE = 10.0f;

    LaunchBehaviour FiringBehaviour() const override { return LaunchBehaviour::PlaceObject; }
    int GetSlotRequirement() const override { return GadgetData::GetSlotRequirement() + 1; }
    void Update(const Constants::ValueMap& values) override;

    float Range() const { return GetFloat(_range); }

private:
    int _range = 0;
};

class AirStrikeGadgetData : public GadgetData
{
public:
    LaunchBehaviour FiringBehaviour() const override { return LaunchBehaviour::TriggerEffect; }
    int GetSlotRequirement() const override { return GadgetData::GetSlotRequirement() + 1; }
    void Update(const Constants::ValueMap& values) override;

    std::int32_t damage = 5;
};

class BigHeadGadgetData : public GadgetData
{
public:
    LaunchBehaviour FiringBehaviour() const override { return LaunchBehaviour::TriggerEffect; }
    int GetSlotRequirement() const override { return GadgetData::GetSlotRequirement() + 1; }
    std::string FormatDescription(std::string ret) const override;
    void Update(const Constants::ValueMap& values) override;

    float scale() const { return GetFloat(_scale); }

private:
    int _scale = 0;
};

class VanShockwaveGadgetData : public GadgetData
{
public:
    LaunchBehaviour FiringBehaviour() const override { return LaunchBehaviour::TriggerEffect; }
    int GetSlotRequirement() const override { return GadgetData::GetSlotRequirement() + 1; }
};

// ---- series and factory -------------------------------------------------------------------

// The levels of one gadget product.
class GadgetSeries
{
public:
    explicit GadgetSeries(std::string pid) : ProductID(std::move(pid)) {}

    const std::string ProductID;

    int NumLevels() const { return static_cast<int>(levels_.size()); }
    // False with nothing when the series holds no such level.
    bool TryGetGadget(int level, GadgetDataPtr& gadget) const;
    void Add(int level, GadgetDataPtr gadget) { levels_[level] = std::move(gadget); }

    // Reads the named table with the tuning overlay into series by product id, in first-seen
    // order. A row repeating a product and level fills the earlier definition again (which
    // keeps its class). A missing table gives no series.
    static Constants::DefDict<GadgetSeries> LoadGadgets(std::string_view filename);

private:
    std::map<int, GadgetDataPtr> levels_;
};

class GadgetDataFactory
{
public:
    using Maker = std::function<GadgetDataPtr()>;

    // Makes the definition of the row's "class", filled from the row; none (logged) for a
    // class that is not registered. `values` receives the row in both cases.
    static GadgetDataPtr Create(Kv4::ParseCsv& csv, Constants::ValueMap& values);

    // Registers (or replaces) the class made for a class name. The definition kinds above are
    // registered from the start under their own names.
    static void RegisterKind(const std::string& className, Maker maker);

    // Column readers: the column's value converted to the type, answering whether the column
    // supplied it; otherwise `x` is the default. A number cell given to an integer rounds to
    // the nearest, halves to even; a text that does not convert is logged.
    static bool Set(const Constants::ValueMap& values, const std::string& key, bool& x, bool dv);
    static bool Set(const Constants::ValueMap& values, const std::string& key, std::int32_t& x,
                    std::int32_t dv);
    static bool Set(const Constants::ValueMap& values, const std::string& key, float& x, float dv);
    // A number cell gives its text form; an empty cell gives the empty text.
    static bool Set(const Constants::ValueMap& values, const std::string& key, std::string& x,
                    const std::string& dv);
    // A supplied value is clamped into [min, max]; the default is not.
    static bool SetRange(const Constants::ValueMap& values, const std::string& key, float min,
                         float max, float& x, float dv);
    static bool SetRange(const Constants::ValueMap& values, const std::string& key,
                         std::int32_t min, std::int32_t max, std::int32_t& x, std::int32_t dv);
    // Member names joined by "|"; empty or absent gives the default; a number is refused.
    static bool SetEnum(const Constants::ValueMap& values, const std::string& key, GadgetMode& x,
                        GadgetMode dv);
};
