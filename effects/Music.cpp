/*
 * Sequences music pieces on the audio mixer's clock. Play finds the track for a tag, picks the
 * piece for the cue and queues it with a start time. Update, which has to be called regularly,
 * hands the front request to a source shortly before its start, ends the playing source at that
 * same moment and queues the loop again. MusicState carries the queue, the current piece and the
 * end of the last outro from call to call.
 */
#include "effects/Music.h"

#include <array>
#include <cmath>

#include "foundation/CSVReader.h"
#include "foundation/Debug.h"

namespace
{
constexpr double kLeadIn = 0.1;
// Pieces are handed to a source this long before they start.
constexpr double kHandOver = 1.0;

bool StartsLater(const MusicRequest& request, double now)
{
    // At time 10 a piece due at 11 or later still waits, while one due at 10.9 is handed over.
    return request.schedTime >= now + kHandOver;
}

double ClipLength(const MusicWaveform& waveform)
{
    const Audio::Clip* clip = waveform.clip();
    return clip != nullptr ? clip->length() : 0.0;
}
}  // namespace

std::string_view MusicTagName(MusicTag tag)
{
    // Indexed by the tag's value, so the order must follow the MusicTag enum.
    static constexpr std::array<std::string_view, 18> kNames = {
        "None",        "Menus",    "Store",  "Prologue", "Epilogue",   "Highscore",
        "GameOver",    "Credits",  "Splash", "Start",    "Menus2",     "Prologue2",
        "BlackMarket", "NoChange", "Rage",   "Tools",    "EndOfStage", "EndOfChapter"};
    const auto i = static_cast<std::size_t>(tag);
    return i < kNames.size() ? kNames[i] : "?";
}

const Audio::Clip* MusicWaveform::clip() const
{
    return clipName.empty() ? nullptr : Audio::Clip::Load(clipName);
}

MusicTrack MusicTrack::Load(std::string_view name)
{
    MusicTrack track;
    track.name = std::string(name);
    Kv4::CSVReader table = Kv4::CSVReader::LoadFromFile(std::string(kTableName));
    if (!table.columns.empty())
    {
        do
        {
            if (table.Get("name") != name)
            {
                // In a do-while loop, continue jumps to the condition, so NextLine still advances
                // the table.
                continue;
            }
            table.Get("volume", track.volume, 1.0f);
            const std::array<std::pair<const char*, MusicWaveform*>, 3> parts{
                {{"intro", &track.intro}, {"loop", &track.loop}, {"outro", &track.outro}}};
            for (const auto& [column, waveform] : parts)
            {
                waveform->clipName = table.Get(column);
                table.Get(std::string(column) + "Segments", waveform->segments, 0);
            }
            return track;
        } while (table.NextLine());
    }
    Kv4::Debug::LogErrorf("No music track '{0}' in {1}", name, kTableName);
    // The track carries only its name here; Play finds no clip in it and returns -1.
    return track;
}

const MusicWaveform& MusicTrack::GetWaveformForCue(MusicCue cue) const
{
    if (cue == MusicCue::Outro)
    {
        return outro;
    }
    // A track without a usable intro begins directly with its loop.
    return intro.clip() != nullptr ? intro : loop;
}

bool MusicList::LoadTrack(MusicTag tag, MusicTrack& out) const
{
    const std::string* name = nullptr;
    switch (tag)
    {
        case MusicTag::Menus:
            name = &menus;
            break;
        case MusicTag::Rage:
            name = &rage;
            break;
        case MusicTag::Tools:
            name = &tools;
            break;
        case MusicTag::EndOfStage:
            name = &endOfStage;
            break;
        case MusicTag::EndOfChapter:
            name = &endOfChapter;
            break;
        default:
            return false;
    }
    out = MusicTrack::Load(*name);
    return true;
}

// Returns the seconds until the piece starts, or -1 if the tag has no track or the piece no clip.
// A query computes the same time but leaves the state unchanged.
float MusicSequencer::Play(MusicState& state, const MusicList& list, MusicTag tag, MusicCue cue,
                           bool query)
{
    MusicTrack track;
    if (!list.LoadTrack(tag, track))
    {
        return -1;
    }
    const MusicWaveform waveform = track.GetWaveformForCue(cue);
    if (waveform.clip() == nullptr)
    {
        return -1;
    }
    const double now = Audio::Mixer::dspTime();
    double start = now + kLeadIn;
    if (!state.requests.empty())
    {
        const MusicRequest& last = state.requests.back();
        if (last.cue == MusicCue::Outro)
        {
            // A queued outro is kept and plays to its end: one due at 20 that lasts 4 seconds puts
            // the new piece at 24.
            start = last.schedTime + ClipLength(last.waveform);
        }
        else
        {
            // The next piece of the music playing: the new one takes its place at the first
            // segment boundary of what plays now.
            const MusicRequest& current = state.current;
            if (current.source)
            {
                const double len = ClipLength(current.waveform);
                if (current.waveform.segments <= 0 || len <= 0)
                {
                    start = now + kLeadIn;
                }
                else
                {
                    const double s = len / current.waveform.segments;
                    const double end = current.schedTime + len;
                    // Counts back from the end in whole segments to the next boundary. A 16-second
                    // piece with 4 segments that began at 100 ends at 116; at time 105, 11 / 4
                    // rounds down to 2, so the new piece starts at 116 - 8 = 108.
                    start = end - s * std::floor((end - now) / s);
                }
            }
            else
            {
                // Nothing is playing yet, so the new piece takes over the start time of the one it
                // replaces.
                start = last.schedTime;
            }
            if (!query)
            {
                state.requests.pop_back();
            }
        }
    }
    // An outro leaves the queue once it is handed to a source, though it may still be sounding;
    // this keeps the new piece from overlapping it.
    start = std::max(start, state.lastOutroEnd);
    if (query)
    {
        return static_cast<float>(start - now);
    }
    state.requests.push_back(MusicRequest{start, {}, std::move(track), waveform, tag, cue});
    return static_cast<float>(start - now);
}

void MusicSequencer::Update(MusicState& state, std::vector<Engine::Handle<Audio::Source>>& sources,
                            float volume)
{
    if (state.requests.empty())
    {
        return;
    }
    MusicRequest& first = state.requests.front();
    const double now = Audio::Mixer::dspTime();
    if (StartsLater(first, now) || sources.empty())
    {
        // While the next piece waits, volume changes still reach the one playing.
        if (Audio::Source* playing = state.current.source.get())
        {
            playing->volume = state.current.track.volume * volume;
        }
        return;
    }
    Engine::Handle<Audio::Source> source = sources.front();
    // The chosen source moves to the back, so the next piece gets a different one and the current
    // piece can play up to the change; this takes at least two sources. If the handle is dead, the
    // request stays queued and the next call tries the following source.
    sources.erase(sources.begin());
    sources.push_back(source);
    Audio::Source* s = source.get();
    if (s == nullptr)
    {
        return;
    }
    s->volume = first.track.volume * volume;
    s->clip = first.waveform.clip();
    s->loop = false;
    s->PlayScheduled(first.schedTime);
    if (Audio::Source* playing = state.current.source.get())
    {
        // Cuts the old piece exactly where the new one begins, which may be a segment boundary in
        // its middle.
        playing->SetScheduledEndTime(first.schedTime);
    }
    const bool outro = first.cue == MusicCue::Outro;
    // Set before the copy into current below, because Play aligns to the current piece only if it
    // has a source.
    first.source = source;
    if (outro)
    {
        // With current empty, later pieces don't align to the segments of music that is over.
        state.current = MusicRequest{};
    }
    else
    {
        state.current = first;
    }
    double end = first.schedTime + ClipLength(first.waveform);
    if (state.requests.size() > 1)
    {
        end = state.requests[1].schedTime;
    }
    else if (outro)
    {
        // Needed only if nothing follows in the queue; a queued follower was already placed after
        // the outro.
        state.lastOutroEnd = end;
    }
    s->SetScheduledEndTime(end);
    if (outro || state.requests.size() > 1)
    {
        state.requests.pop_front();
        return;
    }
    // A loop queues its own next repetition each time it starts.
    MusicRequest next{first.schedTime + ClipLength(first.waveform),
                      {},
                      first.track,
                      first.track.loop,
                      first.tag,
                      first.cue};
    // An intro of 8 seconds due at 100 leaves its loop queued for 108. Until that is handed over,
    // Play can replace it with other music. The new request is built first because `first` refers
    // to the slot overwritten here.
    state.requests.front() = std::move(next);
}

void MusicSequencer::Stop(MusicState& state)
{
    // The source isn't touched: the piece playing runs on to its scheduled end, and with the queue
    // empty no repetition follows.
    state.requests.clear();
}
