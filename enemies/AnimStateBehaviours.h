#pragma once
// Behaviours that the characters' animation controllers put on their states: pick random
// variants of idles, slides and cover exits on entry, or report entries and exits. Controller
// files name them (`behaviour Locomotion.Idle idle_1 IdlesNr=3`) once they are registered.

#include <functional>
#include <string>
#include <vector>

#include "foundation/WeightedDecayRandom.h"
#include "platform/anim/StateMachineBehaviour.h"

// Registers every behaviour below under its type name.
void RegisterAnimStateBehaviours();

// Sets "IdleIndex" to 1..IdlesNr.
class idle_1 : public Anim::StateMachineBehaviour
{
public:
    bool SetProperty(std::string_view key, std::string_view value) override;
    void OnStateEnter(Anim::Animator& animator, const Anim::AnimatorStateInfo& info,
                      int layer) override;

    int IdlesNr = 1;
};

// The idle pickers share one drawer per type across every state and character, so an idle
// just played is less likely to come again soon wherever it was played.
template <class Self>
class IdlePicker : public Anim::StateMachineBehaviour
{
public:
    void OnStateEnter(Anim::Animator& animator, const Anim::AnimatorStateInfo& info,
                      int layer) override;
};

class idle_picker : public IdlePicker<idle_picker>
{
public:
    static WeightedDecayRandom& idleRandom();
};

class lose_idle_picker : public IdlePicker<lose_idle_picker>
{
public:
    static WeightedDecayRandom& idleRandom();
};

class win_idle_picker : public IdlePicker<win_idle_picker>
{
public:
    static WeightedDecayRandom& idleRandom();
};

// Sets "OutOfCoverChoice" to 1..OutOfCoverNr.
class out_of_cover_picker : public Anim::StateMachineBehaviour
{
public:
    bool SetProperty(std::string_view key, std::string_view value) override;
    void OnStateEnter(Anim::Animator& animator, const Anim::AnimatorStateInfo& info,
                      int layer) override;

    int OutOfCoverNr = 1;
};

// Sets "SlideChoice" to 1..SlideNr.
class slide_picker : public Anim::StateMachineBehaviour
{
public:
    bool SetProperty(std::string_view key, std::string_view value) override;
    void OnStateEnter(Anim::Animator& animator, const Anim::AnimatorStateInfo& info,
                      int layer) override;

    int SlideNr = 1;
};

// Sets the integer parameter named by `parameter` to a weighted draw of its own drawer.
// Values: parameter=<name> weights=<w>,<w>,... restoreSpeed=<s> redrawPenalty=<p>.
class RandomAnimInt : public Anim::StateMachineBehaviour
{
public:
    bool SetProperty(std::string_view key, std::string_view value) override;
    void OnStateEnter(Anim::Animator& animator, const Anim::AnimatorStateInfo& info,
                      int layer) override;
    void Initialise();

    WeightedDecayRandom _randomValues;
    std::string _parameter;
    std::vector<float> _weights;
    bool _initialised = false;
};

// Reports entries into and exits from its state to whoever set the callbacks.
class AnimStateEntry : public Anim::StateMachineBehaviour
{
public:
    using Callback = std::function<void(const Anim::AnimatorStateInfo&)>;
    void OnStateEnter(Anim::Animator& animator, const Anim::AnimatorStateInfo& info,
                      int layer) override;
    void OnStateExit(Anim::Animator& animator, const Anim::AnimatorStateInfo& info,
                     int layer) override;

    Callback OnEntry;
    Callback OnExit;
};
