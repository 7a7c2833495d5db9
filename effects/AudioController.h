#pragma once
// The one audio manager of the process. Every sound goes through it: it owns a fixed pool of
// effect sources, hands out an integer cookie per sound (-1: nothing plays), applies the
// player's volumes and the fades to every playing sound each frame, moves sounds that follow
// an object and takes back sources whose sound has ended. It lives across scene loads.
//
// A cookie holds the slot in bits 0 to 4 and a serial above; it stays valid while its slot
// holds the same serial, so a stale cookie (or -1) never reaches a later sound.

#include <array>
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "effects/AudioSettings.h"
#include "effects/FoleyAsset.h"
#include "effects/Music.h"
#include "platform/audio/Audio.h"
#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"

// One output path: where its sounds are routed and how they are placed.
struct AudioBus
{
    Audio::MixerGroup* group = nullptr;
    float spatialBlend = 0.0f;
    // Used when a play passes 0 for either.
    float minDistance = 1.0f;
    float maxDistance = 500.0f;
};

// One slot of the active list.
struct AudioState
{
    Engine::Handle<Audio::Source> source;
    Engine::Handle<Engine::GameObject> target;  // whose position the source follows
    float volume = 0.0f;                        // as requested, before settings and fade
    int cookie = 0;                             // the serial part; 0 when empty
};

class AudioController final : public Engine::Component
{
public:
    static constexpr int kMaxSources = 27;
    static constexpr int kRecords = 32;
    static constexpr int kMusicSources = 3;
    static constexpr int kMusicPriority = 100;
    // The template resource the manager is made from.
    static constexpr std::string_view kTemplateName = "AudioController";

    // The manager, made from the template on first use (and again when it was destroyed).
    static AudioController* FindOrLoad();
    static AudioController* Find();

    // Whose volume settings apply; null: the device preferences.
    static void SetVolumeSettings(const AudioVolumeSettings* settings);

    AudioBus musicBus;
    AudioBus foleyBus;
    AudioBus dubBus;

    // Playing an asset; a missing asset returns -1.
    int PlayDub(const FoleyAsset* asset, int prio);
    // A clip on the dub bus at full volume; a missing clip returns -1.
    int PlayDubClip(const Audio::Clip* clip, int prio, bool loop = false);
    int PlayFoleyAt(const FoleyAsset* asset, glm::vec3 position, int prio, float volume,
                    bool debug);
    int PlayFoleyOn(const FoleyAsset* asset, Engine::Transform* target, int prio, float volume,
                    bool debug);
    int PlayAt(const AudioBus& bus, const FoleyAsset* asset, glm::vec3 position, int prio,
               float volume);
    int PlayOn(const AudioBus& bus, const FoleyAsset* asset, Engine::Transform* target, int prio,
               float volume);

    // Playing a clip; a distance of 0 takes the bus's.
    int PlayAt(const AudioBus& bus, const Audio::Clip* clip, glm::vec3 position, float minDistance,
               float maxDistance, float volume, float pitch, bool loop, int prio);
    int PlayOn(const AudioBus& bus, const Audio::Clip* clip, Engine::Transform* target,
               float minDistance, float maxDistance, float volume, float pitch, bool loop,
               int prio);
    // The slot and cookie are taken at once; the sound is heard after `delay` seconds.
    int PlayDelayedAt(const AudioBus& bus, const Audio::Clip* clip, float delay, glm::vec3 position,
                      float minDistance, float maxDistance, float volume, float pitch, bool loop,
                      int prio);
    int PlayDelayedOn(const AudioBus& bus, const Audio::Clip* clip, float delay,
                      Engine::Transform* target, float minDistance, float maxDistance, float volume,
                      float pitch, bool loop, int prio);

    // Cookie operations ignore a stale cookie and -1.
    void Stop(int cookie);
    void StopAll();
    Audio::Source* GetSource(int cookie) const;
    float GetVolume(int cookie) const;
    // Applied by the next per-frame pass.
    void SetVolume(int cookie, float volume);

    // The current value moves towards `target` by frame time / `length` of the distance
    // still to go each frame (by the frame time itself for a length of 0 or less).
    void SetSfxFade(float target, float length);
    void SetMusicFade(float target, float length);

    // Instantiates the level's ambience from `ambienceTemplate` unless one exists.
    void PlayAmbience(const Engine::GameObject* ambienceTemplate);
    // Forgets the ambience; it goes away with its scene.
    void StopAmbience();

    // Stops and forgets everything; every cookie operation does nothing afterwards.
    void Shutdown();

    // Music. An intro of the tag playing already is ignored; another tag ends the current one
    // with its outro first. With `query` nothing is queued: the answer is the seconds until
    // the piece would start (meant for outros), -1 normally and when there is no music for it.
    float PlayMusic(MusicTag tag, MusicCue cue, bool query = false);
    // Fades the music out over half the time, then plays the tag and fades back in.
    void PlayMusicFastTransition(float transitionTime, MusicTag tag, MusicCue cue);
    // Fades the current piece out and stops the music; none (nothing done) when none is queued.
    Engine::RoutineHandle StopMusic(float fadeTime);
    void StopMusicImmediately();
    MusicList musicList;
    const MusicState& music() const { return music_; }

    // The pool rule: an idle source, else one taken back from a finished sound, else one
    // stolen from the last non-looping sound of a lower priority value; null when none.
    Audio::Source* PopFreeSource(int prio);

    float sfxFadeCurrent = 1.0f;
    float sfxFadeTarget = 1.0f;
    float sfxFadeSpeed = 1.0f;
    float musFadeCurrent = 1.0f;
    float musFadeTarget = 1.0f;
    float musFadeSpeed = 1.0f;

    const std::vector<Engine::Handle<Audio::Source>>& freeSources() const { return freeSources_; }
    const std::vector<AudioState>& activeSources() const { return activeSources_; }
    const std::vector<Engine::Handle<Audio::Source>>& musicSources() const { return musicSources_; }
    std::uint32_t activeMask() const { return activeMask_; }
    Engine::GameObject* ambience() const { return ambience_.get(); }

private:
    void Awake() override;
    void Update() override;
    void LateUpdate() override;
    void OnDestroy() override;

    Engine::Routine FadeOutMusic(float fadeTime);
    Engine::Routine FastTransition(float transitionTime, MusicTag tag, MusicCue cue);
    void UpdateMusic();

    int Play(const AudioBus& bus, const Audio::Clip* clip, float delay, glm::vec3 position,
             Engine::Transform* target, float minDistance, float maxDistance, float volume,
             float pitch, bool loop, int prio);
    AudioState* Live(int cookie);
    const AudioState* Live(int cookie) const;
    void TopUpFreeSources();
    static Engine::Handle<Audio::Source> NewSource(const char* name);
    static const AudioVolumeSettings& Settings();

    std::vector<Engine::Handle<Audio::Source>> freeSources_;
    std::vector<AudioState> activeSources_;
    std::vector<Engine::Handle<Audio::Source>> musicSources_;
    std::uint32_t activeMask_ = 0;
    std::uint32_t activeCookie_ = 0;
    Engine::Handle<Engine::GameObject> ambience_;
    int sceneLoadedListener_ = 0;
    MusicState music_;
    // While a fade-out runs, the volume it gives the current piece (else below 0).
    float musicFadeVolume_ = -1.0f;
};
