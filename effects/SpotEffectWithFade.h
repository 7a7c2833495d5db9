#pragma once
// Looping sounds that fade in and out by cue name: cueing one name in fades its sound up and
// every other cue down (the van's engine states, a loading spinner's hum). A cue's sound stops
// only once its volume has faded to 0.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "effects/FoleyAsset.h"
#include "game/Effector.h"
#include "platform/engine/Handle.h"

class AudioController;

enum class SpotEffectPriority : std::int32_t
{
    High = 0,
    Normal = 1,
    Low = 2,
};

class SpotEffectWithFade final : public GameAgent
{
public:
    struct CueData
    {
        std::string name;
        std::shared_ptr<const FoleyAsset> foley;
        float minVolume = 0;
        float maxVolume = 1;
        float fadeInTime = 0;
        float fadeOutTime = 0;
        int cookie = -1;
        float mulVolume = 1;
        bool fadeIn = false;
    };

    std::vector<CueData> cues;
    SpotEffectPriority priority = SpotEffectPriority::Normal;
    bool dub = false;
    bool autoPlay = false;

    // Fades the cues of `name` in and the others out; the fade-in time of the last cue faded
    // in, 0 when none matched.
    float CueInWithName(std::string_view name);
    float CueIn() { return CueInWithName({}); }
    // "*" fades every cue out and answers the longest fade-out time; otherwise the first cue
    // of that name, 0 when none.
    float CueOutWithName(std::string_view name);
    float CueOut() { return CueOutWithName({}); }

    // Scene properties: "cues" as `name:clips:minVolume:maxVolume:fadeIn:fadeOut` items
    // separated by ';' (clips as FoleySound takes them), "priority" (High, Normal, Low), "dub",
    // "autoPlay".
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void OnEnable() override;
    void Start() override;
    void Update() override;
    void OnDisable() override;

private:
    void Init();
    void FadeIn(CueData& cue);
    void TryAutoPlay();
    int playPriority() const { return 127 + static_cast<int>(priority); }

    Engine::Handle<AudioController> audio_;
    bool inited_ = false;
    std::uint8_t startMask_ = 0;
};
