#pragma once
// The music: pieces named by a tag (which music) and a cue (its intro or outro), each tag's
// track made of an intro, a loop and an outro cut into equal segments. A change of music
// waits for the next segment boundary of what plays, so the old tag's outro joins in time and
// the new tag's intro follows it without a gap. Scheduled on the audio clock.

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/Audio.h"
#include "platform/engine/Handle.h"

enum class MusicTag
{
    None = 0,
    Menus = 1,
    Store = 2,
    Prologue = 3,
    Epilogue = 4,
    Highscore = 5,
    GameOver = 6,
    Credits = 7,
    Splash = 8,
    Start = 9,
    Menus2 = 10,
    Prologue2 = 11,
    BlackMarket = 12,
    NoChange = 13,
    Rage = 14,
    Tools = 15,
    EndOfStage = 16,
    EndOfChapter = 17,
};

enum class MusicCue
{
    Intro = 0,
    Outro = 1,
};

std::string_view MusicTagName(MusicTag tag);

struct MusicWaveform
{
    std::string clipName;
    // 0 or less: not cut.
    int segments = 0;
    // The clip of the loaded world, or null.
    const Audio::Clip* clip() const;
};

// A row of the track table "audio/music.csv" under the assets folder
// (name,volume,intro,introSegments,loop,loopSegments,outro,outroSegments).
struct MusicTrack
{
    static constexpr std::string_view kTableName = "audio/music.csv";

    std::string name;
    float volume = 1.0f;
    MusicWaveform intro;
    MusicWaveform loop;
    MusicWaveform outro;

    // The named track; an empty one (no clips) when the table has no such row (logged).
    static MusicTrack Load(std::string_view name);
    // The intro falls back to the loop when it has no clip.
    const MusicWaveform& GetWaveformForCue(MusicCue cue) const;
};

// The track names of the tags that have music.
struct MusicList
{
    std::string menus = "music_menus";
    std::string rage = "music_rage";
    std::string tools = "music_tools";
    std::string endOfStage = "music_end_of_stage";
    std::string endOfChapter = "music_end_of_chapter";

    // False for a tag without music.
    bool LoadTrack(MusicTag tag, MusicTrack& out) const;
};

struct MusicRequest
{
    double schedTime = 0;
    // None while it waits in the queue.
    Engine::Handle<Audio::Source> source;
    MusicTrack track;
    MusicWaveform waveform;
    MusicTag tag = MusicTag::None;
    MusicCue cue = MusicCue::Intro;
};

// The queue, the piece now playing and the end of the last outro, per audio manager.
struct MusicState
{
    std::deque<MusicRequest> requests;
    MusicRequest current;
    // The audio-clock time at which the last outro started as the final piece ends.
    double lastOutroEnd = 0;
};

class MusicSequencer
{
public:
    // Queues the piece; with `query` only answers the seconds until it would start. -1 when
    // the tag has no track or the track no clip for the cue.
    static float Play(MusicState& state, const MusicList& list, MusicTag tag, MusicCue cue,
                      bool query);
    // Hands pieces due within a second to the sources, in turn.
    static void Update(MusicState& state, std::vector<Engine::Handle<Audio::Source>>& sources,
                       float volume);
    // Pieces already handed to a source play on to their scheduled end.
    static void Stop(MusicState& state);
};
