/*
 * Plays clips through a pool of reusable sources and hands out integer cookies by which callers
 * later stop or adjust a sound. Play takes a free source, sets it up and records it in a slot of
 * activeSources_, whose bit in activeMask_ marks it as used; Stop reverses this. Update rewrites
 * the volumes and returns finished sources to the pool, and LateUpdate moves sounds that follow a
 * target. Awake must run before anything is played, since it fills the pool and the slots, and
 * Shutdown empties both. Music has its own sources outside the pool.
 */
#include "effects/AudioController.h"

#include <algorithm>
#include <string>

#include "platform/engine/Resources.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"

namespace
{
// A handle, not a raw pointer, so that it reads as null once the controller is gone and FindOrLoad
// can build another.
Engine::Handle<AudioController>& Instance()
{
    static Engine::Handle<AudioController> instance;
    return instance;
}

// Returned by reference so that SetVolumeSettings can replace the pointer. It does not own the
// settings.
const AudioVolumeSettings*& InstalledSettings()
{
    static const AudioVolumeSettings* settings = nullptr;
    return settings;
}

// The built-in manager: music and the two effect paths under their own groups, so a mixer
// snapshot can duck effects without touching music.
void BuildTemplate(Engine::GameObject& templateObject)
{
    auto* c = templateObject.AddComponent<AudioController>();
    // Added first because the Foley and Dub groups take its address.
    Audio::MixerGroup& sfx = Audio::Mixer::AddGroup("SFX");
    c->musicBus = AudioBus{&Audio::Mixer::AddGroup("Music"), 0.0f, 1.0f, 500.0f};
    c->foleyBus = AudioBus{&Audio::Mixer::AddGroup("Foley", &sfx), 1.0f, 2.0f, 60.0f};
    c->dubBus = AudioBus{&Audio::Mixer::AddGroup("Dub", &sfx), 0.0f, 1.0f, 500.0f};
}

float Lerp(float a, float b, float t)
{
    // Clamping t means that a long frame lands on the target instead of passing it.
    return a + (b - a) * std::clamp(t, 0.0f, 1.0f);
}

float FadeSpeed(float length)
{
    // The share of the gap closed per second: a length of 0.5 gives 2, a length of 4 gives 0.25.
    // Zero or negative lengths give 1, which avoids the division.
    return length > 0.0f ? 1.0f / length : 1.0f;
}

std::uint32_t SlotOf(int cookie)
{
    // The low five bits of a cookie hold the slot, 0 to 31, and the rest the serial: cookie 67 is
    // slot 3 with serial 64.
    return static_cast<std::uint32_t>(cookie) & 31u;
}

int SerialOf(int cookie)
{
    return cookie & ~31;
}
}  // namespace

// [Access]

AudioController* AudioController::FindOrLoad()
{
    // While a controller lives, it is the one returned, so repeated calls do not create more.
    if (AudioController* existing = Instance().get())
    {
        return existing;
    }
    Engine::GameObject* templateObject = Engine::Resources::Load(kTemplateName);
    // A template that loads under this name takes precedence; the built-in one is registered only
    // when there is none, and then loaded the same way.
    if (templateObject == nullptr)
    {
        Engine::Resources::RegisterTemplate(std::string(kTemplateName), BuildTemplate);
        templateObject = Engine::Resources::Load(kTemplateName);
    }
    Engine::GameObject* object = Engine::Instantiate(templateObject);
    // Callers must be ready for null when no object could be made.
    if (object == nullptr)
    {
        return nullptr;
    }
    object->SetName("@@ AudioController");
    Engine::DontDestroyOnLoad(object);
    Instance() = object->GetComponent<AudioController>();
    return Instance().get();
}

AudioController* AudioController::Find()
{
    // Unlike FindOrLoad this never creates a controller, so it suits code that should do nothing
    // when there is no sound.
    return Instance().get();
}

void AudioController::SetVolumeSettings(const AudioVolumeSettings* settings)
{
    // Only the pointer is kept, so the settings must outlive their use here; passing null goes
    // back to the stored preferences.
    InstalledSettings() = settings;
}

const AudioVolumeSettings& AudioController::Settings()
{
    static const PreferenceVolumeSettings preferences;
    const AudioVolumeSettings* installed = InstalledSettings();
    return installed != nullptr ? *installed : preferences;
}

// [Creation and shut-down]

Engine::Handle<Audio::Source> AudioController::NewSource(const char* name)
{
    Engine::GameObject* object = Engine::GameObject::Create(name);
    // The sources are objects of their own, not children of the controller, so each must be kept
    // across scene loads itself.
    Engine::DontDestroyOnLoad(object);
    return object->AddComponent<Audio::Source>();
}

void AudioController::Awake()
{
    freeSources_.clear();
    freeSources_.reserve(kMaxSources);
    for (int i = 0; i < kMaxSources; ++i)
    {
        freeSources_.push_back(NewSource("AudioSource"));
    }
    // Slot i of this list belongs to bit i of activeMask_; blank records mean idle slots.
    activeSources_.assign(kRecords, AudioState{});
    musicSources_.clear();
    for (int i = 0; i < kMusicSources; ++i)
    {
        Engine::Handle<Audio::Source> music = NewSource("MusicSource");
        music->priority = kMusicPriority;
        music->output = musicBus.group;
        music->spatialBlend = musicBus.spatialBlend;
        // Kept apart from freeSources_, so an effect that needs a source can never take one from
        // the music.
        musicSources_.push_back(music);
    }
    // Current, target and speed all start at 1: full volume with no fade under way.
    sfxFadeCurrent = sfxFadeTarget = sfxFadeSpeed = 1.0f;
    musFadeCurrent = musFadeTarget = musFadeSpeed = 1.0f;
    sceneLoadedListener_ = Engine::SceneManager::AddSceneLoaded(
        [self = Engine::Handle<AudioController>(this)](Engine::Scene, Engine::LoadSceneMode mode)
        {
            if (AudioController* c = self.get();
                c != nullptr && mode == Engine::LoadSceneMode::Single)
            {
                c->TopUpFreeSources();
            }
        });
}

void AudioController::OnDestroy()
{
    // Removed before the shutdown so that a later scene load cannot refill the emptied pool.
    Engine::SceneManager::RemoveSceneLoaded(sceneLoadedListener_);
    sceneLoadedListener_ = 0;
    Shutdown();
}

void AudioController::Shutdown()
{
    StopAmbience();
    // Stopping returns sources to freeSources_, so this has to come before that list is cleared.
    StopAll();
    for (const auto& music : musicSources_)
    {
        if (Audio::Source* s = music.get())
        {
            s->Stop();
        }
    }
    musicSources_.clear();
    MusicSequencer::Stop(music_);
    music_.current = MusicRequest{};
    freeSources_.clear();
    // With no slots and no free sources left, Play answers -1 and no cookie is found any more.
    activeSources_.clear();
    activeMask_ = 0;
}

void AudioController::TopUpFreeSources()
{
    // Going backwards keeps the indices still to be checked valid after an erase.
    for (std::size_t i = freeSources_.size(); i-- > 0;)
    {
        if (!freeSources_[i])
        {
            freeSources_.erase(freeSources_.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    // Counts only the free sources, not those in use: if 3 are playing, the total ends up 3 above
    // kMaxSources. Play handles such extra sources.
    while (freeSources_.size() < static_cast<std::size_t>(kMaxSources))
    {
        freeSources_.push_back(NewSource("AudioSource"));
    }
}

// [Playing]

int AudioController::PlayDub(const FoleyAsset* asset, int prio)
{
    return asset != nullptr ? asset->PlayAt(*this, dubBus, glm::vec3(0.0f), prio, 1.0f, false) : -1;
}

int AudioController::PlayDubClip(const Audio::Clip* clip, int prio, bool loop)
{
    // The two zero distances select the bus's own, and the ones are volume and pitch.
    return clip != nullptr ? PlayAt(dubBus, clip, glm::vec3(0.0f), 0, 0, 1, 1, loop, prio) : -1;
}

int AudioController::PlayFoleyAt(const FoleyAsset* asset, glm::vec3 position, int prio,
                                 float volume, bool debug)
{
    return asset != nullptr ? asset->PlayAt(*this, foleyBus, position, prio, volume, debug) : -1;
}

int AudioController::PlayFoleyOn(const FoleyAsset* asset, Engine::Transform* target, int prio,
                                 float volume, bool debug)
{
    return asset != nullptr ? asset->PlayOn(*this, foleyBus, target, prio, volume, debug) : -1;
}

int AudioController::PlayAt(const AudioBus& bus, const FoleyAsset* asset, glm::vec3 position,
                            int prio, float volume)
{
    return asset != nullptr ? asset->PlayAt(*this, bus, position, prio, volume, false) : -1;
}

int AudioController::PlayOn(const AudioBus& bus, const FoleyAsset* asset, Engine::Transform* target,
                            int prio, float volume)
{
    return asset != nullptr ? asset->PlayOn(*this, bus, target, prio, volume, false) : -1;
}

int AudioController::PlayAt(const AudioBus& bus, const Audio::Clip* clip, glm::vec3 position,
                            float minDistance, float maxDistance, float volume, float pitch,
                            bool loop, int prio)
{
    return Play(bus, clip, 0.0f, position, nullptr, minDistance, maxDistance, volume, pitch, loop,
                prio);
}

int AudioController::PlayOn(const AudioBus& bus, const Audio::Clip* clip, Engine::Transform* target,
                            float minDistance, float maxDistance, float volume, float pitch,
                            bool loop, int prio)
{
    // The zero position is only a filler when a target is given; with a null target the sound
    // plays at the origin and follows nothing.
    return Play(bus, clip, 0.0f, glm::vec3(0.0f), target, minDistance, maxDistance, volume, pitch,
                loop, prio);
}

int AudioController::PlayDelayedAt(const AudioBus& bus, const Audio::Clip* clip, float delay,
                                   glm::vec3 position, float minDistance, float maxDistance,
                                   float volume, float pitch, bool loop, int prio)
{
    return Play(bus, clip, delay, position, nullptr, minDistance, maxDistance, volume, pitch, loop,
                prio);
}

int AudioController::PlayDelayedOn(const AudioBus& bus, const Audio::Clip* clip, float delay,
                                   Engine::Transform* target, float minDistance, float maxDistance,
                                   float volume, float pitch, bool loop, int prio)
{
    return Play(bus, clip, delay, glm::vec3(0.0f), target, minDistance, maxDistance, volume, pitch,
                loop, prio);
}

int AudioController::Play(const AudioBus& bus, const Audio::Clip* clip, float delay,
                          glm::vec3 position, Engine::Transform* target, float minDistance,
                          float maxDistance, float volume, float pitch, bool loop, int prio)
{
    // Checked before a source is taken, because PopFreeSource may cut off another sound to get
    // one.
    if (clip == nullptr)
    {
        return -1;
    }
    Audio::Source* source = PopFreeSource(prio);
    if (source == nullptr)
    {
        return -1;
    }
    const AudioVolumeSettings& settings = Settings();
    const float player =
        settings.IsInitialised() ? settings.sfxVolume() * settings.masterVolume() : 1.0f;
    source->transform()->SetPosition(target != nullptr ? target->position() : position);
    source->clip = clip;
    // A starting value only: for a tracked sound Update writes the volume again each frame from
    // record.volume.
    source->volume = player * volume;
    source->pitch = pitch;
    source->loop = loop;
    source->priority = prio;
    source->spatialBlend = bus.spatialBlend;
    // Zero means "not given" and selects the bus's distance, so a real distance of 0 cannot be
    // asked for.
    source->minDistance = minDistance != 0.0f ? minDistance : bus.minDistance;
    source->maxDistance = maxDistance != 0.0f ? maxDistance : bus.maxDistance;
    source->output = bus.group;
    if (delay > 0.0f)
    {
        source->PlayDelayed(delay);
    }
    else
    {
        source->Play();
    }

    // Bounded by both the records and the pool size, so that each slot visited has a record.
    const std::size_t slots = std::min<std::size_t>(activeSources_.size(), kMaxSources);
    for (std::uint32_t i = 0; i < slots; ++i)
    {
        if ((activeMask_ & (1u << i)) != 0)
        {
            continue;
        }
        // Steps of 32 leave the slot bits untouched, and a new serial for each play makes older
        // cookies of the same slot stale. Slot 2 with serial 96 gives cookie 98.
        activeCookie_ += 32;
        const int serial = static_cast<int>(activeCookie_);
        AudioState& record = activeSources_[i];
        record.source = source;
        record.target = target != nullptr ? target->gameObject() : nullptr;
        // Holds the caller's volume without the player's settings, so that a change in the
        // settings reaches sounds already playing.
        record.volume = volume;
        record.cookie = serial;
        activeMask_ |= 1u << i;
        return static_cast<int>(i) | serial;
    }
    // More sources exist than slots (after a top-up): this one plays out untracked.
    return -1;
}

Audio::Source* AudioController::PopFreeSource(int prio)
{
    // Stop puts the source it ends back into freeSources_, which is what ends this loop.
    while (freeSources_.empty())
    {
        const std::size_t slots = std::min<std::size_t>(activeSources_.size(), kMaxSources);
        int finished = -1;
        int candidate = -1;
        for (std::uint32_t i = 0; i < slots; ++i)
        {
            const Audio::Source* s = activeSources_[i].source.get();
            // A slot whose source object is gone is passed over, since stopping it would free
            // nothing.
            if ((activeMask_ & (1u << i)) == 0 || s == nullptr)
            {
                continue;
            }
            if (!s->isPlaying())
            {
                finished = static_cast<int>(i);
                break;
            }
            // Without a finished sound, a non-looping one of strictly lower priority is cut off.
            // The last match wins, not the lowest: for prio 5 and slots with priorities 3, 1 and
            // 5, slot 1 is taken. Loops are never cut off.
            if (!s->loop && s->priority < prio)
            {
                candidate = static_cast<int>(i);
            }
        }
        const int slot = finished >= 0 ? finished : candidate;
        if (slot < 0)
        {
            // Everything playing is looped or at least as important, so the new sound is dropped
            // and Play answers -1.
            return nullptr;
        }
        // Stop expects a full cookie, so the slot is joined with its current serial.
        Stop(slot | activeSources_[static_cast<std::size_t>(slot)].cookie);
    }
    const Engine::Handle<Audio::Source> taken = freeSources_.back();
    freeSources_.pop_back();
    return taken.get();
}

// [Controlling]

AudioState* AudioController::Live(int cookie)
{
    const std::uint32_t slot = SlotOf(cookie);
    // The serial must match as well as the slot, so a cookie kept after its sound ended cannot
    // touch the slot's next sound. An idle record has serial 0 and does match a bare slot number.
    if (slot >= activeSources_.size() || activeSources_[slot].cookie != SerialOf(cookie))
    {
        return nullptr;
    }
    return &activeSources_[slot];
}

const AudioState* AudioController::Live(int cookie) const
{
    // The cast is harmless because the other overload only looks the record up and changes
    // nothing.
    return const_cast<AudioController*>(this)->Live(cookie);
}

void AudioController::Stop(int cookie)
{
    AudioState* record = Live(cookie);
    if (record == nullptr)
    {
        return;
    }
    if (Audio::Source* s = record->source.get())
    {
        if (s->isPlaying())
        {
            s->Stop();
        }
        s->clip = nullptr;
        // Must happen before the record is reset, as that drops the handle. The cleared clip keeps
        // the pooled source from holding on to it.
        freeSources_.push_back(record->source);
    }
    *record = AudioState{};
    activeMask_ &= ~(1u << SlotOf(cookie));
}

void AudioController::StopAll()
{
    for (std::size_t i = activeSources_.size(); i-- > 0;)
    {
        // Idle slots go through Stop too; with no source to return, it only blanks the record and
        // the bit again.
        Stop(static_cast<int>(i) | activeSources_[i].cookie);
    }
}

Audio::Source* AudioController::GetSource(int cookie) const
{
    const AudioState* record = Live(cookie);
    // The test for 0 rejects idle slots, which Live accepts for a bare slot number.
    return record != nullptr && record->cookie != 0 ? record->source.get() : nullptr;
}

float AudioController::GetVolume(int cookie) const
{
    const AudioState* record = Live(cookie);
    return record != nullptr && record->cookie != 0 ? record->volume : 0.0f;
}

void AudioController::SetVolume(int cookie, float volume)
{
    AudioState* record = Live(cookie);
    if (record != nullptr && record->cookie != 0)
    {
        // Only the record changes; the sound follows at the next Update.
        record->volume = volume;
    }
}

// [Fades and ambience]

void AudioController::SetSfxFade(float target, float length)
{
    // The current value is left alone, so a new fade starts from wherever the last one had got to.
    sfxFadeTarget = target;
    sfxFadeSpeed = FadeSpeed(length);
}

void AudioController::SetMusicFade(float target, float length)
{
    musFadeTarget = target;
    musFadeSpeed = FadeSpeed(length);
}

void AudioController::PlayAmbience(const Engine::GameObject* ambienceTemplate)
{
    // Ambience already running is kept, whatever template is passed; call StopAmbience first to
    // change it.
    if (!ambience_ && ambienceTemplate != nullptr)
    {
        ambience_ = Engine::Instantiate(ambienceTemplate);
    }
}

void AudioController::StopAmbience()
{
    ambience_.Reset();
}

// [Per frame]

void AudioController::Update()
{
    const AudioVolumeSettings& settings = Settings();
    const float v =
        settings.IsInitialised() ? settings.sfxVolume() * settings.masterVolume() : 0.0f;
    const float dt = Engine::Time::deltaTime();
    // Each frame closes a share of the remaining gap, so the fade slows as it nears the target:
    // from 1 to 0 at speed 2 with frames of 0.1 it goes 0.8, then 0.64.
    sfxFadeCurrent = Lerp(sfxFadeCurrent, sfxFadeTarget, dt * sfxFadeSpeed);
    musFadeCurrent = Lerp(musFadeCurrent, musFadeTarget, dt * musFadeSpeed);
    for (std::size_t i = activeSources_.size(); i-- > 0;)
    {
        AudioState& record = activeSources_[i];
        Audio::Source* s = record.source.get();
        if (s != nullptr && s->isPlaying())
        {
            s->volume = v * sfxFadeCurrent * record.volume;
        }
        else
        {
            // This is where ended sounds give their source back; until then their cookie stays
            // valid.
            Stop(static_cast<int>(i) | record.cookie);
        }
    }
    UpdateMusic();
}

void AudioController::LateUpdate()
{
    for (AudioState& record : activeSources_)
    {
        Engine::GameObject* target = record.target.get();
        Audio::Source* s = record.source.get();
        // Sounds without a target are left in place, and one whose target has gone plays on where
        // it last was.
        if (target != nullptr && s != nullptr)
        {
            s->transform()->SetPosition(target->transform()->position());
        }
    }
}
