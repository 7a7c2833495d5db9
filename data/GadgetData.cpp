/*
 * Turns rows of a gadget table into typed gadget records and fills in their description texts.
 * GadgetSeries::LoadGadgets drives the read: the factory reads a row into a value map, picks the
 * maker named in its "class" cell and lets the new object update itself from the map; the result
 * is filed by product id and level. An Update of a derived kind runs the base Update first,
 * because that clears the shared data slots, and then adds its own. Descriptions are built on
 * request by replacing bracketed tokens in the looked-up text with the record's numbers.
 */
#include "data/GadgetData.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <unordered_map>

#include "data/AreaEffectDef.h"
#include "data/GameGlobals.h"
#include "data/MapInfo.h"
#include "data/RunHooks.h"
#include "data/TextBible.h"
#include "foundation/Debug.h"
#include "platform/engine/Format.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Invariant.h"
#include "platform/engine/Random.h"

namespace
{
using Constants::CellValue;
using Constants::ValueMap;

// The pointer leads into the map itself, so it holds only while that entry exists. Null means the
// row has no such column.
const CellValue* Find(const ValueMap& values, const std::string& key)
{
    const auto it = values.find(key);
    return it == values.end() ? nullptr : &it->second;
}

void LogBadCell(const std::string& key, std::string_view text, std::string_view type)
{
    Kv4::Debug::LogErrorf("gadgets: '{0}' in column '{1}' is no {2}", std::string(text), key,
                          std::string(type));
}

// `token` must not be empty, as an empty match would be found forever. The search resumes after
// the inserted text, so a replacement that contains the token is not expanded again.
void ReplaceAll(std::string& text, std::string_view token, std::string_view by)
{
    std::size_t at = 0;
    while ((at = text.find(token, at)) != std::string::npos)
    {
        text.replace(at, token.size(), by);
        at += by.size();
    }
}

std::string General(float v)
{
    return Engine::Invariant::GeneralText(v, 7);
}

// A whole percentage in the text service's number format ("P0").
std::string Percent(float v)
{
    const TextBible* text = TextBible::instance();
    const TextBible::NumberFormat* nfi = text != nullptr ? text->NFI() : nullptr;
    // Halves round away from zero: 0.125 becomes 12.5 and then 13.
    const double whole = std::round(static_cast<double>(v) * 100.0);
    std::string out = Engine::ToText(Engine::FormatArg(whole), "N0");
    // "N0" groups with commas, which are then swapped for the text service's separator. 12.5 gives
    // "1,250%", or "1.250%" when the separator is a point. Without a text service the comma stays.
    if (nfi != nullptr && nfi->groupSeparator != ",")
    {
        ReplaceAll(out, ",", nfi->groupSeparator);
    }
    return out + "%";
}

constexpr std::pair<std::string_view, GadgetMode> kModeNames[] = {
    {"Latent", GadgetMode::Latent},
    {"Transient", GadgetMode::Transient},
    {"Timeboxed", GadgetMode::Timeboxed},
    {"Deferred", GadgetMode::Deferred},
};

// Makers by the exact, case-sensitive text of the "class" cell. The map is built on first use, so
// a kind can be registered during static initialisation.
std::unordered_map<std::string, GadgetDataFactory::Maker>& Kinds()
{
    static std::unordered_map<std::string, GadgetDataFactory::Maker> kinds = []
    {
        std::unordered_map<std::string, GadgetDataFactory::Maker> k;
        k["GadgetData"] = [] { return std::make_shared<GadgetData>(); };
        k["RPGGadgetData"] = [] { return std::make_shared<RPGGadgetData>(); };
        k["MachineGunGadgetData"] = [] { return std::make_shared<MachineGunGadgetData>(); };
        k["VanTurretGadgetData"] = [] { return std::make_shared<VanTurretGadgetData>(); };
        k["TrapGadgetData"] = [] { return std::make_shared<TrapGadgetData>(); };
        k["TurretGadgetData"] = [] { return std::make_shared<TurretGadgetData>(); };
        k["DiscoGadgetData"] = [] { return std::make_shared<DiscoGadgetData>(); };
        k["DroneGadgetData"] = [] { return std::make_shared<DroneGadgetData>(); };
        k["BrainGadgetData"] = [] { return std::make_shared<BrainGadgetData>(); };
        k["AirStrikeGadgetData"] = [] { return std::make_shared<AirStrikeGadgetData>(); };
        k["BigHeadGadgetData"] = [] { return std::make_shared<BigHeadGadgetData>(); };
        k["VanShockwaveGadgetData"] = [] { return std::make_shared<VanShockwaveGadgetData>(); };
        return k;
    }();
    return kinds;
}

}  // namespace

// ---- factory -------------------------------------------------------------------------------

void GadgetDataFactory::RegisterKind(const std::string& className, Maker maker)
{
    // Registering a known name replaces its maker, the built-in ones included. An empty maker
    // makes Create treat the class as missing.
    Kinds()[className] = std::move(maker);
}

GadgetDataPtr GadgetDataFactory::Create(Kv4::ParseCsv& csv, ValueMap& values)
{
    // The whole row is read before the class is checked, so a row that is then rejected has still
    // been consumed and the caller can go on to the next. The map goes back to the caller, which
    // may apply it to another record.
    values = Constants::ReadRowValues(csv, false);
    std::string className;
    std::string pid;
    Set(values, "class", className, {});
    Set(values, "pid", pid, {});
    const auto it = Kinds().find(className);
    if (it == Kinds().end() || !it->second)
    {
        Kv4::Debug::LogErrorf("Missing gadget data class: {0} for gadget: {1}", className, pid);
        return nullptr;
    }
    // A maker may also answer null; that row is dropped without a log.
    GadgetDataPtr gadget = it->second();
    if (!gadget)
    {
        return nullptr;
    }
    gadget->Update(values);
    return gadget;
}

// The Set family writes the default first, so `x` is valid whatever happens, and answers true only
// when the cell supplied the value. A missing column is silent; a cell that cannot be converted is
// logged.
bool GadgetDataFactory::Set(const ValueMap& values, const std::string& key, bool& x, bool dv)
{
    x = dv;
    const CellValue* v = Find(values, key);
    if (v == nullptr)
    {
        return false;
    }
    if (const auto* f = std::get_if<float>(v))
    {
        x = *f != 0.0f;
        return true;
    }
    const auto* s = std::get_if<std::string>(v);
    if (s == nullptr || s->empty())
    {
        return false;
    }
    // Converted into a local, so a failed conversion cannot disturb the default already in `x`.
    bool out = false;
    if (!Constants::detail::ConvertText(*s, out))
    {
        LogBadCell(key, *s, "bool");
        return false;
    }
    x = out;
    return true;
}

bool GadgetDataFactory::Set(const ValueMap& values, const std::string& key, std::int32_t& x,
                            std::int32_t dv)
{
    x = dv;
    const CellValue* v = Find(values, key);
    if (v == nullptr)
    {
        return false;
    }
    if (const auto* f = std::get_if<float>(v))
    {
        // Under the default rounding mode ties go to the even number: 2.5 gives 2 and 3.5 gives 4.
        const double r = std::nearbyint(static_cast<double>(*f));
        // Checked in double, where both limits are exact, because casting an out-of-range value to
        // int32 is undefined. The negated form also rejects NaN, for which both comparisons are
        // false.
        if (!(r >= -2147483648.0 && r <= 2147483647.0))
        {
            LogBadCell(key, General(*f), "integer");
            return false;
        }
        x = static_cast<std::int32_t>(r);
        return true;
    }
    const auto* s = std::get_if<std::string>(v);
    if (s == nullptr || s->empty())
    {
        return false;
    }
    std::int32_t out = 0;
    if (!Engine::Invariant::TryParseInt32(*s, out, Engine::Invariant::Style::Lenient))
    {
        LogBadCell(key, *s, "integer");
        return false;
    }
    x = out;
    return true;
}

bool GadgetDataFactory::Set(const ValueMap& values, const std::string& key, float& x, float dv)
{
    x = dv;
    const CellValue* v = Find(values, key);
    if (v == nullptr)
    {
        return false;
    }
    if (const auto* f = std::get_if<float>(v))
    {
        // A numeric cell is taken as it is; callers that need limits use SetRange.
        x = *f;
        return true;
    }
    const auto* s = std::get_if<std::string>(v);
    if (s == nullptr || s->empty())
    {
        return false;
    }
    float out = 0.0f;
    if (!Engine::Invariant::TryParseFloat(*s, out, Engine::Invariant::Style::Lenient))
    {
        LogBadCell(key, *s, "number");
        return false;
    }
    x = out;
    return true;
}

bool GadgetDataFactory::Set(const ValueMap& values, const std::string& key, std::string& x,
                            const std::string& dv)
{
    x = dv;
    const CellValue* v = Find(values, key);
    if (v == nullptr)
    {
        return false;
    }
    if (const auto* f = std::get_if<float>(v))
    {
        // A cell that was read as a number is turned back into text, so a product id or tag made
        // only of digits still arrives as a string.
        x = Engine::Invariant::ShortestText(*f);
        return true;
    }
    if (const auto* s = std::get_if<std::string>(v))
    {
        // Unlike the other overloads, an empty text counts as set here and answers true, so
        // callers that need content must test for it themselves.
        x = *s;
        return true;
    }
    return false;
}

bool GadgetDataFactory::SetRange(const ValueMap& values, const std::string& key, float min,
                                 float max, float& x, float dv)
{
    // Only a value from the cell is clamped; the default goes through as given. With limits 0 to 1
    // and default 5, a missing cell gives 5 while a cell of 5 gives 1. `min` must not exceed
    // `max`, or std::clamp is undefined.
    if (!Set(values, key, x, dv))
    {
        return false;
    }
    x = std::clamp(x, min, max);
    return true;
}

bool GadgetDataFactory::SetRange(const ValueMap& values, const std::string& key, std::int32_t min,
                                 std::int32_t max, std::int32_t& x, std::int32_t dv)
{
    if (!Set(values, key, x, dv))
    {
        return false;
    }
    // Clamping follows the rounding done in Set: with limits 1 to 10, a cell of 12.4 becomes 12
    // and then 10.
    x = std::clamp(x, min, max);
    return true;
}

bool GadgetDataFactory::SetEnum(const ValueMap& values, const std::string& key, GadgetMode& x,
                                GadgetMode dv)
{
    x = dv;
    const CellValue* v = Find(values, key);
    if (v == nullptr)
    {
        return false;
    }
    if (const auto* f = std::get_if<float>(v))
    {
        // Modes are accepted by text only, so a numeric cell is logged and the default stays.
        LogBadCell(key, General(*f), "gadget mode");
        return false;
    }
    const auto* s = std::get_if<std::string>(v);
    if (s == nullptr || s->empty())
    {
        return false;
    }
    std::string text = *s;
    // Turns a '|' separator into the comma form before parsing. The log below still shows the cell
    // as it was written.
    std::replace(text.begin(), text.end(), '|', ',');
    GadgetMode out = dv;
    if (!Constants::TryParseEnum<GadgetMode>(text, kModeNames, out))
    {
        LogBadCell(key, *s, "gadget mode");
        return false;
    }
    x = out;
    return true;
}

// ---- base definition -----------------------------------------------------------------------

std::string GadgetData::name() const
{
    return TextBible::Text("gadget_name_text", _productID);
}

std::string GadgetData::description() const
{
    return ProcessDescription();
}

std::string GadgetData::ProcessDescription() const
{
    // The text is looked up and filled in again on each call, so a change in the record's values
    // shows at once.
    return FormatDescription(TextBible::Text("gadget_description_text", _productID));
}

std::string GadgetData::FormatDescription(std::string ret) const
{
    ReplaceAll(ret, "[cooldown]", General(coolDown()));
    ReplaceAll(ret, "[duration]", General(duration()));
    // Gadgets without area tokens leave here, which spares them the effect lookup and the error
    // below.
    if (ret.find("[areafx:") == std::string::npos)
    {
        return ret;
    }
    const auto def = AreaEffectDef();
    if (def == nullptr)
    {
        Kv4::Debug::LogErrorf("gadgets: {0} describes an area effect it does not have",
                              _productID);
        // The area tokens stay in the text unreplaced, while cooldown and duration are already
        // filled in.
        return ret;
    }
    // Only the first custom form that occurs is filled in.
    if (ret.find("[areafx:cust]") != std::string::npos)
    {
        ReplaceAll(ret, "[areafx:cust]", General(def->custom));
    }
    else if (ret.find("[areafx:cust%]") != std::string::npos)
    {
        ReplaceAll(ret, "[areafx:cust%]", Percent(def->custom));
    }
    else if (ret.find("[areafx:cust&]") != std::string::npos)
    {
        // Shows a multiplier as its gain over 1: a custom value of 1.25 gives 0.25 and so "25%".
        ReplaceAll(ret, "[areafx:cust&]", Percent(def->custom - 1.0f));
    }
    ReplaceAll(ret, "[areafx:dmg]", Engine::Invariant::ToText(def->GetEffectiveDamage()));
    ReplaceAll(ret, "[areafx:dur]", General(def->duration));
    ReplaceAll(ret, "[areafx:freq]", General(def->frequency));
    // The product of both values: a radius of 4 and a custom value of 1.5 give 6.
    ReplaceAll(ret, "[areafx:trig_r*cust]", General(def->triggerRadius * def->custom));
    ReplaceAll(ret, "[areafx:trig_r]", General(def->triggerRadius));
    ReplaceAll(ret, "[areafx:fx_r]", General(def->effectRadius));
    return ret;
}

std::shared_ptr<Constants::AreaEffectDef> GadgetData::AreaEffectDef() const
{
    // A hash of 0 stands for no area effect, so no lookup is made.
    return _areaEffectHash != 0 ? Constants::FindAreaEffect(_areaEffectHash) : nullptr;
}

// Resolves the asset once and keeps it. While `_asset` is still empty, as when no `cachedAsset`
// hook is installed, a later call tries again.
void GadgetData::Preload() const
{
    if (_asset)
    {
        return;
    }
    // A disguise without an asset of its own borrows one at random from the current map. The
    // choice is kept in `_fakeAssetName`, so later calls do not draw a different one. With no
    // profile, scene, map or disguise list, the default asset is used below.
    if (assetName.empty() && tag == "disguise" && _fakeAssetName.empty())
    {
        const Constants::RunProfile* profile = Constants::RunProfile::Source();
        const std::string scene = profile != nullptr ? profile->matchScene() : std::string();
        const auto map = scene.empty() ? nullptr : Constants::GetMapInfo(scene, false);
        if (map != nullptr && !map->Disguises.empty())
        {
            const int count = static_cast<int>(map->Disguises.size());
            // The integer draw excludes its upper bound: three disguises give an index from 0 to
            // 2.
            _fakeAssetName =
                map->Disguises[static_cast<std::size_t>(Engine::Random::Range(0, count))];
        }
    }
    const std::string& name = !assetName.empty()       ? assetName
                              : !_fakeAssetName.empty() ? _fakeAssetName
                                                        : kDefaultAsset;
    if (cachedAsset)
    {
        _asset = cachedAsset(name);
    }
}

// Loads on demand. The caller gets a plain pointer that it does not own, and null if nothing could
// be loaded.
Engine::GameObject* GadgetData::asset() const
{
    Preload();
    return _asset.get();
}

// Appends the value to the record's data and returns its slot. A slot is added even when the cell
// is missing or bad, then holding the default, so the layout does not depend on the row's
// contents.
int GadgetData::ReadIntData(const ValueMap& values, const std::string& key, std::int32_t dv)
{
    std::int32_t v = dv;
    GadgetDataFactory::Set(values, key, v, dv);
    return _data.Add(v);
}

int GadgetData::ReadFloatData(const ValueMap& values, const std::string& key, float dv)
{
    float v = dv;
    GadgetDataFactory::Set(values, key, v, dv);
    return _data.Add(v);
}

int GadgetData::ReadRange(const ValueMap& values, const std::string& key, float min, float max,
                          float dv)
{
    float v = dv;
    GadgetDataFactory::SetRange(values, key, min, max, v, dv);
    return _data.Add(v);
}

int GadgetData::ReadRange(const ValueMap& values, const std::string& key, std::int32_t min,
                          std::int32_t max, std::int32_t dv)
{
    std::int32_t v = dv;
    GadgetDataFactory::SetRange(values, key, min, max, v, dv);
    return _data.Add(v);
}

// Reads a cell that holds a list, returns the whole list and copies one element into an existing
// slot. No value comes back when the column is absent, which differs from an empty list. For a
// list of 10, 20, 30 and a masterIndex of 1, the slot receives 20; an index outside the list
// leaves the slot as it was.
std::optional<std::vector<float>> GadgetData::ReadCustomData(
    const ValueMap& values, const std::string& key, int slot,
    const std::function<std::vector<float>(const std::string&)>& parse, int masterIndex)
{
    std::string text;
    if (!GadgetDataFactory::Set(values, key, text, {}))
    {
        return std::nullopt;
    }
    std::vector<float> list = parse ? parse(text) : std::vector<float>{};
    if (masterIndex >= 0 && static_cast<std::size_t>(masterIndex) < list.size())
    {
        _data.Update(slot, list[static_cast<std::size_t>(masterIndex)]);
    }
    return list;
}

int GadgetData::ReadBoolData(const ValueMap& values, const std::string& key, bool dv)
{
    bool v = dv;
    GadgetDataFactory::Set(values, key, v, dv);
    // Kept as an integer 1 or 0 in the same slot store as the other values.
    return _data.Add(static_cast<std::int32_t>(v ? 1 : 0));
}

void GadgetData::Update(const ValueMap& values)
{
    // The store is set up once per record. LoadGadgets may update the same record again, and then
    // the old slots are cleared and refilled.
    if (!_dataCreated)
    {
        _data.Initialise(GetSlotRequirement());
        _dataCreated = true;
    }
    else
    {
        _data.Clear();
    }
    // These three slots must be added first and in this order, since the fixed slot constants
    // below address them. Slots of derived kinds follow after them.
    _data.Add(std::int32_t{0});  // level
    _data.Add(0.0f);             // duration
    _data.Add(0.0f);             // cooldown

    GadgetDataFactory::Set(values, "pid", _productID, {});
    GadgetDataFactory::Set(values, "available", _available, false);
    std::int32_t lvl = 0;
    GadgetDataFactory::Set(values, "level", lvl, 0);
    _data.Update(kLevelSlot, lvl);
    GadgetDataFactory::Set(values, "tag", tag, {});
    GadgetDataFactory::SetEnum(values, "mode", mode, GadgetMode::Latent);
    GadgetDataFactory::Set(values, "asset name", assetName, {});
    float cooldown = 0.0f;
    GadgetDataFactory::Set(values, "cooldown", cooldown, 0.0f);
    _data.Update(kCooldownSlot, cooldown);
    float dur = 0.0f;
    GadgetDataFactory::Set(values, "duration", dur, 0.0f);
    _data.Update(kDurationSlot, dur);
    std::string areafx;
    if (GadgetDataFactory::Set(values, "areafx", areafx, {}) && !areafx.empty())
    {
        _areaEffectHash = Constants::StableHash(areafx);
    }
    GadgetDataFactory::Set(values, "icon", _icon, {});
}

void GadgetData::LaunchObject(std::int32_t, glm::vec3, glm::vec3, glm::quat)
{
    // The base launches nothing: it logs an error and then the gadget's name.
    Kv4::Debug::LogError("Gadget is not able to override the firing behaviour");
    Kv4::Debug::Info(name());
}

// ---- kinds ---------------------------------------------------------------------------------

void RPGGadgetData::Update(const ValueMap& values)
{
    // The base must run first, as it clears the slot store; anything added earlier would be lost.
    // The same holds for the other kinds below.
    GadgetData::Update(values);
    _startSpeed = ReadFloatData(values, "custom 1", 1.0f);
    _finalSpeed = ReadFloatData(values, "custom 2", 1.0f);
    _accelerationTime = ReadFloatData(values, "custom 3", 1.0f);
    std::string offset;
    GadgetDataFactory::Set(values, "custom 4", offset, "0,0,0");
    const std::vector<float> parts = Constants::ParseFloatArray(offset);
    // A missing column falls back to "0,0,0" and so to no offset. Fewer than three numbers are
    // logged and also give zero; numbers after the third are ignored.
    if (parts.size() >= 3)
    {
        _launchOffset = glm::vec3(parts[0], parts[1], parts[2]);
    }
    else
    {
        Kv4::Debug::LogErrorf("gadgets: launch offset '{0}' of {1} needs three numbers", offset,
                              _productID);
        _launchOffset = glm::vec3(0.0f);
    }
}

std::string RPGGadgetData::FormatDescription(std::string ret) const
{
    // The base fills the common tokens first, then this kind adds its own.
    ret = GadgetData::FormatDescription(std::move(ret));
    ReplaceAll(ret, "[rpg:speed]", General(finalSpeed()));
    return ret;
}

void MachineGunGadgetData::Update(const ValueMap& values)
{
    GadgetData::Update(values);
    // These values go straight into fields, not into the slot store.
    GadgetDataFactory::Set(values, "custom 1", damage, 100.0f);
    GadgetDataFactory::Set(values, "custom 2", fireRate, 6.0f);
    GadgetDataFactory::Set(values, "custom 3", scatter, 0.01f);
    GadgetDataFactory::Set(values, "custom 4", recoil, 1.0f);
}

int TrapGadgetData::WarmUpCount() const
{
    // One more than the limit of active mines: a limit of 3 gives 4.
    return Constants::GameGlobals::maxActiveExplosiveMines + 1;
}

void TrapGadgetData::Update(const ValueMap& values)
{
    GadgetData::Update(values);
    _triggerDelay = ReadFloatData(values, "custom 1", 1.0f);
}

int TurretGadgetData::WarmUpCount() const
{
    // One above the turret limit, counted in the same way as for traps.
    return Constants::GameGlobals::maxActiveTurrets + 1;
}

void TurretGadgetData::Update(const ValueMap& values)
{
    GadgetData::Update(values);
    // The meaning of a "custom" column depends on the class: "custom 1" is a range here, but a
    // trigger delay for traps and a start speed for RPGs. Columns 2 and 5 are read as integers, so
    // a fraction in them is rounded.
    _range = ReadFloatData(values, "custom 1", 1.0f);
    _damage = ReadIntData(values, "custom 2", 1);
    _rotationSpeed = ReadFloatData(values, "custom 3", 1.0f);
    _fireRate = ReadFloatData(values, "custom 4", 1.0f);
    _turretAmmo = ReadIntData(values, "custom 5", 1);
}

void DiscoGadgetData::Update(const ValueMap& values)
{
    GadgetData::Update(values);
    _minDanceRotation = ReadFloatData(values, "custom 1", DEFAULT_MIN_ROTATION);
    _maxDanceRotation = ReadFloatData(values, "custom 2", DEFAULT_MAX_ROTATION);
}

void DroneGadgetData::Update(const ValueMap& values)
{
    GadgetData::Update(values);
    // This kind takes its hit count from "custom 3" and reads neither of the first two custom
    // columns.
    _hits = ReadIntData(values, "custom 3", 0);
}

std::string DroneGadgetData::FormatDescription(std::string ret) const
{
    ret = GadgetData::FormatDescription(std::move(ret));
    ReplaceAll(ret, "[drone:hits]", Engine::Invariant::ToText(Hits()));
    return ret;
}

void BrainGadgetData::Update(const ValueMap& values)
{
    GadgetData::Update(values);
    _range = ReadFloatData(values, "custom 1", DEFAULT_RANGE);
}

void AirStrikeGadgetData::Update(const ValueMap& values)
{
    GadgetData::Update(values);
    GadgetDataFactory::Set(values, "custom 1", damage, 5);
}

void BigHeadGadgetData::Update(const ValueMap& values)
{
    GadgetData::Update(values);
    _scale = ReadFloatData(values, "custom 1", 1.0f);
}

std::string BigHeadGadgetData::FormatDescription(std::string ret) const
{
    ret = GadgetData::FormatDescription(std::move(ret));
    ReplaceAll(ret, "[scale]", General(scale()));
    return ret;
}

// ---- series --------------------------------------------------------------------------------

bool GadgetSeries::TryGetGadget(int level, GadgetDataPtr& gadget) const
{
    const auto it = levels_.find(level);
    if (it == levels_.end())
    {
        // A miss also resets the caller's pointer, so no earlier gadget is left in it.
        gadget = nullptr;
        return false;
    }
    gadget = it->second;
    return true;
}

Constants::DefDict<GadgetSeries> GadgetSeries::LoadGadgets(std::string_view filename)
{
    // Built afresh on each call, so series from an earlier load are not touched. A table that
    // cannot be read gives an empty dictionary.
    Constants::DefDict<GadgetSeries> series;
    Constants::LoadCsv(filename,
                       [&](Kv4::ParseCsv& csv)
                       {
                           while (!csv.done())
                           {
                               ValueMap values;
                               GadgetDataPtr gadget = GadgetDataFactory::Create(csv, values);
                               if (!gadget)
                               {
                                   continue;
                               }
                               // Id and level are copied out now, because the gadget may be moved
                               // into its series below.
                               const std::string pid = gadget->productID();
                               const int level = gadget->level();
                               auto s = series.Find(pid);
                               if (!s)
                               {
                                   s = std::make_shared<GadgetSeries>(pid);
                                   series.Add(pid, s);
                               }
                               GadgetDataPtr existing;
                               if (s->TryGetGadget(level, existing))
                               {
                                   // A repeated id and level does not replace the object: the
                                   // later row's values are written into the record already filed,
                                   // and the newly made gadget is dropped. The record therefore
                                   // keeps the class of the first such row, even if the later row
                                   // names another.
                                   existing->Update(values);
                               }
                               else
                               {
                                   s->Add(level, std::move(gadget));
                               }
                           }
                       });
    return series;
}
