#pragma once
// Sound playback without a sound card: clips, positioned sources, mixer groups with snapshots
// and the sample-accurate audio clock. The mixer steps once a frame on the engine's clock
// (unscaled, so a paused game still hears its interface) and works out what the listener
// hears: which sources are audible and at what gain. Tests and tools read that back.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine/Component.h"
#include "platform/engine/Object.h"

namespace Audio
{
// A sound asset: its length and format. Clips come by name from the clip table
// "audio/clips.csv" under the assets folder (name,length in seconds,channels,frequency).
class Clip final : public Engine::Object
{
public:
    static constexpr std::string_view kTableName = "audio/clips.csv";

    Clip(std::string name, double length, int channels, int frequency);

    // The named clip, made once per world; null (logged) when the table has no such row.
    static Clip* Load(std::string_view name);

    const std::string& name() const override { return name_; }
    double length() const { return length_; }
    int channels() const { return channels_; }
    int frequency() const { return frequency_; }
    std::int64_t samples() const { return samples_; }

private:
    std::string name_;
    double length_;
    int channels_;
    int frequency_;
    std::int64_t samples_;
};

// A mix bus. Its volume (linear, 0 to 1) multiplies that of its parents up to "Master".
class MixerGroup
{
public:
    MixerGroup(std::string name, MixerGroup* parent) : name_(std::move(name)), parent_(parent) {}

    const std::string& name() const { return name_; }
    MixerGroup* parent() const { return parent_; }
    float volume() const { return volume_; }
    // Clamped to 0..1; a snapshot transition in progress overrides it at the next step.
    void SetVolume(float volume);
    // This group's volume times its parents'.
    float EffectiveVolume() const;

private:
    std::string name_;
    MixerGroup* parent_;
    float volume_ = 1.0f;
};

enum class Rolloff : std::uint8_t
{
    Logarithmic,  // full up to minDistance, then minDistance / distance
    Linear,       // from full at minDistance down to 0 at maxDistance
};

// A playback source on a scene object. Settings take effect at the next mixer step. A source
// whose object becomes inactive, or that is disabled, stops.
class Source final : public Engine::Component
{
public:
    Source();
    Source(const Source& other);
    ~Source() override;

    const Clip* clip = nullptr;
    float volume = 1.0f;
    float pitch = 1.0f;
    bool loop = false;
    // The mixing priority, handed through unchanged; callers rank their sounds by it.
    int priority = 128;
    // 0: flat, heard the same everywhere; 1: fully positional.
    float spatialBlend = 0.0f;
    float minDistance = 1.0f;
    // Beyond this distance a positional source is silent.
    float maxDistance = 500.0f;
    Rolloff rolloff = Rolloff::Logarithmic;
    // Null routes to "Master".
    MixerGroup* output = nullptr;

    void Play();
    void PlayDelayed(double seconds);
    // Starts when the audio clock reaches `dspTime` (at once when it has passed).
    void PlayScheduled(double dspTime);
    // Stops when the audio clock reaches `dspTime`.
    void SetScheduledEndTime(double dspTime);
    void Stop();
    void Pause();
    void UnPause();

    // Playing, or waiting for a scheduled start; not when paused or stopped.
    bool isPlaying() const;
    bool isPaused() const { return state_ == State::Paused; }
    // Seconds into the clip.
    double time() const;
    // What the listener heard of it at the last mixer step (0 when not sounding).
    float gain() const { return gain_; }

private:
    friend struct MixerAccess;
    enum class State : std::uint8_t
    {
        Stopped,
        Scheduled,
        Playing,
        Paused,
    };

    void OnDisable() override;

    State state_ = State::Stopped;
    State pausedFrom_ = State::Stopped;
    std::int64_t startSample_ = 0;  // audio clock sample of a scheduled start
    std::int64_t endSample_ = -1;   // audio clock sample of a scheduled end, -1 for none
    double position_ = 0;           // clip samples played
    float gain_ = 0.0f;
};

// Where sound is heard from: the first enabled listener; the world origin when there is none.
class Listener final : public Engine::Component
{
private:
    void OnEnable() override;
    void OnDisable() override;
};

// A source the listener hears, as of the last step.
struct Voice
{
    const Source* source = nullptr;
    float gain = 0.0f;
};

class Mixer
{
public:
    static constexpr int kSampleRate = 48000;

    // The audio clock: seconds of output since the world started, a whole number of samples.
    static double dspTime();
    static std::int64_t dspSamples();

    // "Master" always exists.
    static MixerGroup& master();
    // The group of that name, created under `parent` (null: "Master") when missing.
    static MixerGroup& AddGroup(std::string_view name, MixerGroup* parent = nullptr);
    static MixerGroup* FindGroup(std::string_view name);

    // A named set of group volumes, replacing one of the same name.
    static void AddSnapshot(std::string name, std::vector<std::pair<MixerGroup*, float>> volumes);
    // Moves the snapshot's groups from their volumes now to the snapshot's, linearly over
    // `seconds` of audio time (at once for 0 or less). False (logged) for an unknown name.
    static bool TransitionToSnapshot(std::string_view name, double seconds);

    // Advances the clock by `seconds`, moves every source on and works out its gain at the
    // listener. The frame loop calls it in its render phase with the unscaled frame time.
    static void Step(double seconds);

    static glm::vec3 listenerPosition();
    // The sources heard at the last step, loudest first.
    static void GetAudible(std::vector<Voice>& out);

    // What a positional source at `distance` keeps of its volume.
    static float Attenuation(Rolloff rolloff, float minDistance, float maxDistance, float distance);
};

}  // namespace Audio
