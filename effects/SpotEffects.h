#pragma once
// Sounds that scenes and interface panels play when a named cue arrives. A scene spot effect
// plays with a chance, after a delay, at a priority and within a per-layer limit (so that only
// so many birds sing at once); an interface spot effect drops a less important interface sound
// that comes within 0.3 s of a more important one. A proxy hands one cue to several.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "effects/FoleyAsset.h"
#include "effects/SpotEffectWithFade.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

class AudioController;

enum class SpotEffectLayer : std::uint8_t
{
    None = 0,
    Birds = 1,
    Radio = 2,
    Truck = 3,
};

// How many sounds a layer counts now and the most it allows.
struct SpotEffectLayerInfo
{
    std::uint8_t count = 0;
    std::uint8_t max = 0;

    SpotEffectLayerInfo() = default;
    explicit SpotEffectLayerInfo(std::uint8_t n) : max(n) {}
    explicit operator bool() const { return count < max; }
    void Increment() { ++count; }
    void Decrement() { --count; }
};

// The bit an enabled spot effect sets and the bit its start sets; it cues itself when both are.
inline constexpr std::uint8_t kSpotEnabledBit = 1;
inline constexpr std::uint8_t kSpotStartedBit = 2;

class SpotEffectOnCue : public Engine::Component
{
public:
    // Shared by every spot effect of the process and never reset.
    static std::array<SpotEffectLayerInfo, 4>& layers();

    std::string cueName;  // empty answers every cue
    std::shared_ptr<const FoleyAsset> foley;
    float delay = 0;
    float delayVariation = 0;
    float chance = 1;
    SpotEffectPriority priority = SpotEffectPriority::Normal;
    SpotEffectLayer layer = SpotEffectLayer::None;
    bool attached = false;
    bool dub = false;
    // The object never moves: its sound is placed once, not followed.
    bool isStatic = false;
    int cookie = -1;

    SpotEffectOnCue() = default;
    SpotEffectOnCue(const SpotEffectOnCue& other) = default;

    void CueWithName(std::string_view name);
    void Cue() { CueWithName({}); }

    // "cueName", "foley" (clip names), "delay", "delayVariation", "chance", "priority" (High,
    // Normal, Low), "layer" (None, Birds, Radio, Truck), "attached", "dub", "static".
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void OnDisable() override;

private:
    void PlayNow();
    static Engine::Routine PlayAfter(Engine::Handle<SpotEffectOnCue> self, float seconds);
};

// Cues itself with no name once it has both started and been enabled, and at every later
// enabling.
class SpotEffect final : public SpotEffectOnCue
{
public:
    std::uint8_t startMask = 0;

    SpotEffect() = default;
    SpotEffect(const SpotEffect& other) = default;
    void OnLateEnable() { Cue(); }

protected:
    void OnEnable() override;
    void Start() override;
    void OnDisable() override;

private:
    void TryCue();
};

class UISpotEffectOnCue : public Engine::Component
{
public:
    // The interface cue names, most important first.
    static constexpr std::array<std::string_view, 4> kPrios = {"onError", "onClick", "onMessage",
                                                               "onChange"};
    // The last named interface cue that sounded and its audio-clock time; never reset.
    static inline std::string lastName;
    static inline double lastTime = -1e9;
    static constexpr double kDropWindow = 0.3;

    std::string cueName;
    std::shared_ptr<const FoleyAsset> foley;
    float delay = 0;
    float chance = 1;
    int cookie = -1;

    UISpotEffectOnCue() = default;
    UISpotEffectOnCue(const UISpotEffectOnCue& other) = default;

    // The place of `name` in kPrios, -1 when it is not there.
    static int Rank(std::string_view name);

    void CueWithName(std::string_view name);
    void Cue() { CueWithName({}); }
    void Stop();

    // "cueName", "foley" (clip names), "delay", "chance".
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void OnDisable() override;

private:
    void PlayNow();
    static Engine::Routine PlayAfter(Engine::Handle<UISpotEffectOnCue> self, float seconds);

    Engine::Handle<AudioController> audio_;
};

class UISpotEffect final : public UISpotEffectOnCue
{
public:
    std::uint8_t startMask = 0;

    UISpotEffect() = default;
    UISpotEffect(const UISpotEffect& other) = default;
    void OnLateEnable() { Cue(); }

protected:
    void OnEnable() override;
    void Start() override;
    void OnDisable() override;

private:
    void TryCue();
};

// Hands one cue to several interface sounds.
class UISpotEffectProxy final : public Engine::Component
{
public:
    std::vector<Engine::Handle<UISpotEffectOnCue>> spotEffects;

    void CueByProxy();
    void CueWithNameByProxy(std::string_view cueName);

    // "effects": ';'-separated child paths, each an object with an interface spot effect.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void RemapReferences(const Engine::CloneMap& map) override;

private:
    std::string paths_;
};

namespace Effects
{
// Registers the spot-effect and music-cue components by name for scenes and templates.
void RegisterSpotEffectTypes();
}  // namespace Effects
