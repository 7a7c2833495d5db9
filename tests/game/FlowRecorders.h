/*
 * Plugs one object into the game flow's audio, sound settings, loading bar and analytics services
 * and keeps what each call passes in. Tests set the sound switches to choose what the flow is
 * told, then read the recorded fades, levels and counters.
 */
#pragma once
// Recording stand-ins for what the game flow asks of higher subsystems, connected for the
// life of the recorder.

#include <string>
#include <vector>

#include "game/GameFlowServices.h"

namespace TestSupport
{
class FlowRecorders final : public GameFlow::LevelAudio,
                            public GameFlow::SoundSettings,
                            public GameFlow::LevelLoadingBar,
                            public GameFlow::FlowAnalytics
{
public:
    FlowRecorders()
    {
        GameFlow::Services::audio = this;
        GameFlow::Services::sound = this;
        GameFlow::Services::loadingBar = this;
        GameFlow::Services::analytics = this;
    }
    ~FlowRecorders() override
    {
        // The services are cleared, not set back to what they were, so two recorders can't
        // overlap: the second takes over from the first, and whichever ends first disconnects
        // both.
        GameFlow::Services::audio = nullptr, GameFlow::Services::sound = nullptr,
        GameFlow::Services::loadingBar = nullptr, GameFlow::Services::analytics = nullptr;
    }
    // The services hold this object's address, so a copy would not be connected, yet its
    // destructor would clear them.
    FlowRecorders(const FlowRecorders&) = delete;
    FlowRecorders& operator=(const FlowRecorders&) = delete;

    void SetSfxFade(float target, float seconds) override
    {
        fades.push_back("sfx " + Text(target) + "/" + Text(seconds));
    }
    void SetMusicFade(float target, float seconds) override
    {
        fades.push_back("music " + Text(target) + "/" + Text(seconds));
    }
    bool GetSoundEnabled() const override { return soundOn; }
    bool GetMusicEnabled() const override { return musicOn; }
    void HideLevelLoading() override { ++barHidden; }
    void ReportLevelLoaded(std::string_view level, float seconds) override
    {
        levelsLoaded.emplace_back(level);
        loadSeconds = seconds;
    }
    void ReportDownloadStart() override { ++downloadStarts; }
    void ReportDownloadProgress(int step) override { progressSteps.push_back(step); }
    void ReportDownloadComplete() override { ++downloadCompletes; }

    // Sound effect and music fades share one list, which keeps their relative order; a fade to 0.5
    // over 2 seconds reads "sfx 0.5/2".
    std::vector<std::string> fades;
    bool soundOn = true;
    bool musicOn = true;
    int barHidden = 0;
    std::vector<std::string> levelsLoaded;
    float loadSeconds = -1;
    int downloadStarts = 0;
    std::vector<int> progressSteps;
    int downloadCompletes = 0;

private:
    static std::string Text(float v)
    {
        std::string s = std::to_string(v);
        // std::to_string gives six decimals, so 0.5 arrives as "0.500000" and is cut to "0.5". For
        // 100 the cut stops at the point, which protects the zeros before it, and the point is
        // then dropped.
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.')
        {
            s.pop_back();
        }
        return s;
    }
};
}  // namespace TestSupport
