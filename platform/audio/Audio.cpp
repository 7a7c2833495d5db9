/*
 * Simulates playback on a clock of 48000 samples a second. State is held in one State object,
 * where sources and listeners enter and remove themselves. Play and its relatives just set a
 * source's state; Mixer::Step then moves the clock, a running snapshot transition and each active
 * source, and computes gains from distance and group volumes. That order matters, because gains
 * read the volumes and playback states just updated. GetAudible returns the list the last step
 * left.
 */
#include "platform/audio/Audio.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "platform/engine/Console.h"
#include "platform/engine/Format.h"
#include "platform/engine/FrameSystems.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Invariant.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"

namespace Audio
{
namespace
{
constexpr double kMaxClipSeconds = 3600.0;
constexpr int kMaxChannels = 8;
constexpr int kMinFrequency = 8000;
constexpr int kMaxFrequency = 192000;

struct ClipRow
{
    double length = 0;
    int channels = 0;
    int frequency = 0;
};

struct SnapshotDef
{
    std::vector<std::pair<MixerGroup*, float>> volumes;
};

// groups, from and to run in parallel: index i is the same group in each. By the time Step sees a
// transition its lengthSamples is above zero, which the division there needs.
struct Transition
{
    std::vector<MixerGroup*> groups;
    std::vector<float> from;
    std::vector<float> to;
    std::int64_t startSample = 0;
    std::int64_t lengthSamples = 0;
};

struct State
{
    std::int64_t samples = 0;
    double carry = 0;  // part of a sample not yet played
    // Master is at the front and new groups are appended. The unique_ptr keeps a group's address
    // fixed while the vector grows.
    std::vector<std::unique_ptr<MixerGroup>> groups;
    std::map<std::string, SnapshotDef, std::less<>> snapshots;
    std::optional<Transition> transition;
    std::optional<std::map<std::string, ClipRow, std::less<>>> clipTable;
    std::map<std::string, Clip*, std::less<>> clips;
    std::vector<Source*> sources;
    std::vector<Listener*> listeners;
    std::vector<Voice> heard;

    State() { groups.push_back(std::make_unique<MixerGroup>("Master", nullptr)); }
};

// The first call registers two callbacks: one steps the mixer in the render phase, the other puts
// a fresh State in place, with just the Master group and a clock at zero.
State& GetState()
{
    static State state;
    static const int registered = Engine::FrameSystems::Add(
        Engine::FramePhase::Render, 0,
        [] { Mixer::Step(static_cast<double>(Engine::Time::unscaledDeltaTime())); },
        [] { GetState() = State{}; });
    (void)registered;
    return state;
}

// The audio clock runs from the first frame, whether or not anything has played yet.
[[maybe_unused]] const bool kMixerInFrameLoop = (GetState(), true);

void LogError(const std::string& text)
{
    Engine::Console::Write(Engine::LogLevel::Error, "[ERROR]" + text);
}

// Rounds to the nearest sample: 0.5 s gives 24000.
std::int64_t ToSamples(double seconds)
{
    return static_cast<std::int64_t>(std::llround(seconds * Mixer::kSampleRate));
}

// Wants exactly four cells and leaves the name in the first to the caller. A bad or out-of-range
// number gives nullopt.
std::optional<ClipRow> ParseClipRow(const std::vector<std::string_view>& cells)
{
    using namespace Engine::Invariant;
    ClipRow row;
    if (cells.size() != 4 || !TryParseDouble(Trim(cells[1]), row.length) ||
        !TryParseInt32(Trim(cells[2]), row.channels) ||
        !TryParseInt32(Trim(cells[3]), row.frequency))
    {
        return std::nullopt;
    }
    const bool fits = std::isfinite(row.length) && row.length > 0 &&
                      row.length <= kMaxClipSeconds && row.channels >= 1 &&
                      row.channels <= kMaxChannels && row.frequency >= kMinFrequency &&
                      row.frequency <= kMaxFrequency;
    return fits ? std::optional<ClipRow>(row) : std::nullopt;
}

const std::map<std::string, ClipRow, std::less<>>& ClipTable()
{
    State& s = GetState();
    if (s.clipTable)
    {
        return *s.clipTable;
    }
    // Filled in before the load, so a missing file is logged once and later calls get the empty
    // table instead of trying again.
    s.clipTable.emplace();
    const std::optional<std::string> text = Engine::Resources::LoadText(Clip::kTableName);
    if (!text)
    {
        LogError("Audio: the clip table " + std::string(Clip::kTableName) + " is missing");
        return *s.clipTable;
    }
    int lineNumber = 0;
    for (std::string_view line : Engine::Invariant::Split(*text, '\n'))
    {
        ++lineNumber;
        line = Engine::Invariant::Trim(line);
        const std::vector<std::string_view> cells = Engine::Invariant::Split(line, ',');
        if (line.empty() || (lineNumber == 1 && Engine::Invariant::Trim(cells[0]) == "name"))
        {
            continue;
        }
        const std::string name(Engine::Invariant::Trim(cells[0]));
        const std::optional<ClipRow> row = ParseClipRow(cells);
        if (name.empty() || !row)
        {
            LogError(
                Engine::Format("Audio: clip table line {0} is malformed, skipped", lineNumber));
            continue;
        }
        // A name that appears twice keeps its last row.
        s.clipTable->insert_or_assign(name, *row);
    }
    return *s.clipTable;
}

bool IsOver(const Source& source, std::int64_t samples)
{
    return source.clip == nullptr || (!source.loop && samples >= source.clip->samples());
}
}  // namespace

// Everything the mixer step reaches inside a source.
struct MixerAccess
{
    static void Advance(Source& s, std::int64_t from, std::int64_t to);
    static float GainAt(const Source& s, glm::vec3 listener);
    static void SetGain(Source& s, float gain) { s.gain_ = gain; }
};

// [Clip]

Clip::Clip(std::string name, double length, int channels, int frequency)
    : name_(std::move(name)),
      length_(length),
      channels_(channels),
      frequency_(frequency),
      samples_(static_cast<std::int64_t>(std::llround(length * frequency)))
{
}

// Looks among the clips already made, then builds one from its table row. A failed lookup is not
// remembered, so another try logs again.
Clip* Clip::Load(std::string_view name)
{
    State& s = GetState();
    if (auto it = s.clips.find(name); it != s.clips.end())
    {
        return it->second;
    }
    const auto& table = ClipTable();
    auto row = table.find(name);
    if (row == table.end())
    {
        LogError("Audio: no clip named '" + std::string(name) + "'");
        return nullptr;
    }
    auto* clip = static_cast<Clip*>(Engine::Resources::Keep(std::make_unique<Clip>(
        std::string(name), row->second.length, row->second.channels, row->second.frequency)));
    s.clips.emplace(std::string(name), clip);
    return clip;
}

// [MixerGroup]

void MixerGroup::SetVolume(float volume)
{
    // NaN would pass through clamp unchanged, so a value that is not finite becomes silence first.
    volume_ = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
}

float MixerGroup::EffectiveVolume() const
{
    // Walks up to the root, which has no parent: 0.5 in a group of 0.8 under a full Master gives
    // 0.4.
    float v = 1.0f;
    for (const MixerGroup* g = this; g != nullptr; g = g->parent_)
    {
        v *= g->volume_;
    }
    return v;
}

// [Source]

Source::Source()
{
    GetState().sources.push_back(this);
}

// Copies the settings but none of the playback, so the new source is stopped at position zero. A
// new setting has to be added to this list or copies lose it.
Source::Source(const Source& other)
    : Component(other),
      clip(other.clip),
      volume(other.volume),
      pitch(other.pitch),
      loop(other.loop),
      priority(other.priority),
      spatialBlend(other.spatialBlend),
      minDistance(other.minDistance),
      maxDistance(other.maxDistance),
      rolloff(other.rolloff),
      output(other.output)
{
    GetState().sources.push_back(this);
}

Source::~Source()
{
    std::erase(GetState().sources, this);
}

void Source::Play()
{
    PlayScheduled(Mixer::dspTime());
}

void Source::PlayDelayed(double seconds)
{
    PlayScheduled(Mixer::dspTime() + std::max(0.0, seconds));
}

void Source::PlayScheduled(double dspTime)
{
    if (clip == nullptr || !isActiveAndEnabled())
    {
        return;
    }
    state_ = State::Scheduled;
    startSample_ = std::max(ToSamples(dspTime), Mixer::dspSamples());
    // An earlier end time is dropped, so SetScheduledEndTime has to come after the call that
    // starts playback.
    endSample_ = -1;
    position_ = 0;
}

void Source::SetScheduledEndTime(double dspTime)
{
    endSample_ = ToSamples(dspTime);
}

void Source::Stop()
{
    state_ = State::Stopped;
    position_ = 0;
    endSample_ = -1;
    gain_ = 0.0f;
}

void Source::Pause()
{
    if (state_ == State::Playing || state_ == State::Scheduled)
    {
        // Remembered so that UnPause returns a waiting source to waiting. The end sample stays: if
        // it passes during the pause, a playing source stops at the first step after resuming.
        pausedFrom_ = state_;
        state_ = State::Paused;
        gain_ = 0.0f;
    }
}

void Source::UnPause()
{
    if (state_ == State::Paused)
    {
        state_ = pausedFrom_;
    }
}

bool Source::isPlaying() const
{
    return state_ == State::Playing || state_ == State::Scheduled;
}

double Source::time() const
{
    if (clip == nullptr || clip->frequency() <= 0)
    {
        return 0;
    }
    // position_ counts clip samples and already includes pitch, so the clip's own frequency turns
    // it into seconds: 22050 at 44100 Hz is 0.5 s.
    return position_ / clip->frequency();
}

void Source::OnDisable()
{
    Stop();
}

void MixerAccess::Advance(Source& s, std::int64_t from, std::int64_t to)
{
    if (s.state_ == Source::State::Scheduled && s.startSample_ < to)
    {
        s.state_ = Source::State::Playing;
        // A start inside the step plays just the remainder: in a step from 0 to 800, a start at
        // 600 leaves 200 samples.
        from = std::max(from, s.startSample_);
    }
    if (s.state_ != Source::State::Playing)
    {
        return;
    }
    std::int64_t until = to;
    if (s.endSample_ >= 0 && s.endSample_ < until)
    {
        // An end that has already passed must not give a negative span, so it is raised to `from`.
        until = std::max(from, s.endSample_);
    }
    const double pitch = std::isfinite(s.pitch) ? std::max(0.0f, s.pitch) : 0.0;
    // Converts output samples to clip samples: 200 at pitch 1 in a 24000 Hz clip are 200 × 24000 /
    // 48000 = 100.
    s.position_ +=
        static_cast<double>(until - from) * pitch * s.clip->frequency() / Mixer::kSampleRate;
    const auto played = static_cast<std::int64_t>(s.position_);
    if (s.loop && s.clip->samples() > 0)
    {
        // fmod keeps the fraction and copes with several passes in one step: 2500.5 in a
        // 1000-sample clip becomes 500.5.
        s.position_ = std::fmod(s.position_, static_cast<double>(s.clip->samples()));
    }
    if (IsOver(s, played) || (s.endSample_ >= 0 && s.endSample_ <= to))
    {
        s.Stop();
    }
}

float MixerAccess::GainAt(const Source& s, glm::vec3 listener)
{
    if (s.state_ != Source::State::Playing)
    {
        return 0.0f;
    }
    const float blend = std::clamp(s.spatialBlend, 0.0f, 1.0f);
    float spatial = 1.0f;
    if (blend > 0.0f)
    {
        const float distance = glm::length(s.transform()->position() - listener);
        // Mixes flat and positional hearing: with blend 0.5 and attenuation 0.2 the factor is 0.5
        // + 0.1 = 0.6.
        spatial = 1.0f - blend +
                  blend * Mixer::Attenuation(s.rolloff, s.minDistance, s.maxDistance, distance);
    }
    const float volume = std::isfinite(s.volume) ? std::clamp(s.volume, 0.0f, 1.0f) : 0.0f;
    const MixerGroup& group = s.output != nullptr ? *s.output : Mixer::master();
    return volume * spatial * group.EffectiveVolume();
}

// [Listener]

void Listener::OnEnable()
{
    // Kept in the order of enabling; sound is heard from the first, and when that is disabled the
    // next takes over.
    GetState().listeners.push_back(this);
}

void Listener::OnDisable()
{
    std::erase(GetState().listeners, this);
}

// [Mixer]

double Mixer::dspTime()
{
    return static_cast<double>(GetState().samples) / kSampleRate;
}

std::int64_t Mixer::dspSamples()
{
    return GetState().samples;
}

MixerGroup& Mixer::master()
{
    return *GetState().groups.front();
}

// A name already in use returns the existing group and ignores `parent`, so a group stays where it
// was first put.
MixerGroup& Mixer::AddGroup(std::string_view name, MixerGroup* parent)
{
    if (MixerGroup* found = FindGroup(name))
    {
        return *found;
    }
    State& s = GetState();
    s.groups.push_back(
        std::make_unique<MixerGroup>(std::string(name), parent != nullptr ? parent : &master()));
    return *s.groups.back();
}

MixerGroup* Mixer::FindGroup(std::string_view name)
{
    for (const auto& g : GetState().groups)
    {
        if (g->name() == name)
        {
            return g.get();
        }
    }
    return nullptr;
}

void Mixer::AddSnapshot(std::string name, std::vector<std::pair<MixerGroup*, float>> volumes)
{
    // TransitionToSnapshot calls through these pointers without a check, so null groups are left
    // out here.
    std::erase_if(volumes, [](const auto& v) { return v.first == nullptr; });
    GetState().snapshots.insert_or_assign(std::move(name), SnapshotDef{std::move(volumes)});
}

bool Mixer::TransitionToSnapshot(std::string_view name, double seconds)
{
    State& s = GetState();
    auto it = s.snapshots.find(name);
    if (it == s.snapshots.end())
    {
        LogError("Audio: no mixer snapshot named '" + std::string(name) + "'");
        return false;
    }
    Transition t;
    for (const auto& [group, volume] : it->second.volumes)
    {
        t.groups.push_back(group);
        // Starts from the volumes as they are now, so a transition that replaces a running one
        // goes on from where that had got to.
        t.from.push_back(group->volume());
        t.to.push_back(volume);
    }
    t.startSample = s.samples;
    t.lengthSamples = std::isfinite(seconds) ? std::max<std::int64_t>(0, ToSamples(seconds)) : 0;
    s.transition = std::move(t);
    // Applied at once: leaving it to Step would divide by a length of zero.
    if (s.transition->lengthSamples == 0)
    {
        for (std::size_t i = 0; i < s.transition->groups.size(); ++i)
        {
            s.transition->groups[i]->SetVolume(s.transition->to[i]);
        }
        s.transition.reset();
    }
    return true;
}

void Mixer::Step(double seconds)
{
    State& s = GetState();
    // Fractions of a sample are carried over so the clock does not fall behind: a step worth 49.5
    // samples advances 49, and the next one 50.
    const double exact =
        (std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0) * kSampleRate + s.carry;
    const auto whole = static_cast<std::int64_t>(exact);
    s.carry = exact - static_cast<double>(whole);
    const std::int64_t from = s.samples;
    s.samples += whole;

    if (s.transition)
    {
        // From 1 to 0.2 over 48000 samples, 24000 samples in gives f = 0.5 and a volume of 0.6. f
        // stops at 1, so a late frame still ends on the target.
        const Transition& t = *s.transition;
        const double f = std::min(1.0, static_cast<double>(s.samples - t.startSample) /
                                           static_cast<double>(t.lengthSamples));
        for (std::size_t i = 0; i < t.groups.size(); ++i)
        {
            t.groups[i]->SetVolume(static_cast<float>(t.from[i] + (t.to[i] - t.from[i]) * f));
        }
        if (f >= 1.0)
        {
            s.transition.reset();
        }
    }

    const glm::vec3 listener = listenerPosition();
    s.heard.clear();
    for (Source* source : s.sources)
    {
        if (!source->isActiveAndEnabled())
        {
            continue;
        }
        MixerAccess::Advance(*source, from, s.samples);
        const float gain = MixerAccess::GainAt(*source, listener);
        MixerAccess::SetGain(*source, gain);
        if (gain > 0.0f)
        {
            s.heard.push_back(Voice{source, gain});
        }
    }
    std::sort(s.heard.begin(), s.heard.end(),
              [](const Voice& a, const Voice& b) { return a.gain > b.gain; });
}

glm::vec3 Mixer::listenerPosition()
{
    const auto& listeners = GetState().listeners;
    return listeners.empty() ? glm::vec3(0.0f) : listeners.front()->transform()->position();
}

void Mixer::GetAudible(std::vector<Voice>& out)
{
    const auto& heard = GetState().heard;
    out.assign(heard.begin(), heard.end());
}

float Mixer::Attenuation(Rolloff rolloff, float minDistance, float maxDistance, float distance)
{
    const float lo = std::max(0.0f, minDistance);
    const float hi = std::max(lo, maxDistance);
    // Written as a negation so that a NaN distance is silent too. The logarithmic curve is also
    // cut off here: with 1 and 500 it drops from about 0.002 to 0.
    if (!(distance < hi))
    {
        return 0.0f;
    }
    if (distance <= lo)
    {
        return 1.0f;
    }
    if (rolloff == Rolloff::Linear)
    {
        // hi is above lo here, since lo < distance < hi. With 2, 10 and distance 4 this gives
        // 0.75, where the logarithmic curve gives 0.5.
        return (hi - distance) / (hi - lo);
    }
    return lo / distance;
}

}  // namespace Audio
