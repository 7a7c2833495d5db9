/*
 * Feeds random variant numbers into animator parameters when a state is entered, so the controller
 * can branch on them. Registration ties type names to controller files, SetProperty then takes the
 * values written there as text, and OnStateEnter draws and writes the parameter. Some behaviours
 * draw uniformly from a configured count, others from weighted drawers, which are either shared
 * per type or owned by the behaviour. AnimStateEntry draws nothing and forwards entries and exits
 * to callbacks.
 */
#include "enemies/AnimStateBehaviours.h"

#include <string>

#include "platform/anim/Animator.h"
#include "platform/engine/Console.h"
#include "platform/engine/Invariant.h"
#include "platform/engine/Random.h"

namespace
{
// A count of variants from a controller file: a whole number of at least 1.
bool ParseCount(std::string_view value, int& out)
{
    std::int32_t n = 0;
    // A count below 1 would leave UniformFromOne an empty range. On failure out is not written, so
    // the caller's default of 1 survives a bad value.
    if (!Engine::Invariant::TryParseInt32(value, n) || n < 1)
    {
        return false;
    }
    out = n;
    return true;
}

WeightedDecayRandom MakeDrawer(std::vector<float> weights)
{
    WeightedDecayRandom r;
    r.weights = std::move(weights);
    r.restoreSpeed = 0.1f;
    r.redrawPenalty = 0.5f;
    return r;
}

int UniformFromOne(int count)
{
    // The upper bound is exclusive, hence the + 1: a count of 3 draws 1, 2 or 3.
    return Engine::Random::Range(1, count + 1);
}
}  // namespace

void RegisterAnimStateBehaviours()
{
    using Anim::StateBehaviours;
    // The strings are the names controller files use, so they must stay as they are even if a type
    // is renamed. A new behaviour needs its own line here.
    StateBehaviours::Register<idle_1>("idle_1");
    StateBehaviours::Register<idle_picker>("idle_picker");
    StateBehaviours::Register<lose_idle_picker>("lose_idle_picker");
    StateBehaviours::Register<win_idle_picker>("win_idle_picker");
    StateBehaviours::Register<out_of_cover_picker>("out_of_cover_picker");
    StateBehaviours::Register<slide_picker>("slide_picker");
    StateBehaviours::Register<RandomAnimInt>("RandomAnimInt");
    StateBehaviours::Register<AnimStateEntry>("AnimStateEntry");
}

bool idle_1::SetProperty(std::string_view key, std::string_view value)
{
    return key == "IdlesNr" && ParseCount(value, IdlesNr);
}

void idle_1::OnStateEnter(Anim::Animator& animator, const Anim::AnimatorStateInfo&, int)
{
    const int index = UniformFromOne(IdlesNr);
    animator.SetInteger("IdleIndex", index);
    Engine::Console::Write(Engine::LogLevel::Log, "Entering state machine. Setting IdleIndex to: " +
                                                      std::to_string(index));
}

template <class Self>
void IdlePicker<Self>::OnStateEnter(Anim::Animator& animator, const Anim::AnimatorStateInfo&, int)
{
    animator.SetInteger("IdleChoice", Self::idleRandom().Draw());
}
// The template's body lives in this source file, so a new picker type needs an instantiation here
// or it will not link.
template class IdlePicker<idle_picker>;
template class IdlePicker<lose_idle_picker>;
template class IdlePicker<win_idle_picker>;

WeightedDecayRandom& idle_picker::idleRandom()
{
    // Built on first use, so it does not depend on the order in which statics of different files
    // are initialised.
    static WeightedDecayRandom r = MakeDrawer({0.6f, 0.15f, 0.4f, 0.3f, 0.3f, 0.7f, 0.4f});
    return r;
}

WeightedDecayRandom& lose_idle_picker::idleRandom()
{
    static WeightedDecayRandom r = MakeDrawer({0.8f, 0.6f, 0.2f, 0.5f});
    return r;
}

WeightedDecayRandom& win_idle_picker::idleRandom()
{
    static WeightedDecayRandom r = MakeDrawer({0.7f, 0.6f, 0.4f, 0.1f, 0.2f, 0.4f});
    return r;
}

bool out_of_cover_picker::SetProperty(std::string_view key, std::string_view value)
{
    return key == "OutOfCoverNr" && ParseCount(value, OutOfCoverNr);
}

void out_of_cover_picker::OnStateEnter(Anim::Animator& animator, const Anim::AnimatorStateInfo&,
                                       int)
{
    animator.SetInteger("OutOfCoverChoice", UniformFromOne(OutOfCoverNr));
}

bool slide_picker::SetProperty(std::string_view key, std::string_view value)
{
    return key == "SlideNr" && ParseCount(value, SlideNr);
}

void slide_picker::OnStateEnter(Anim::Animator& animator, const Anim::AnimatorStateInfo&, int)
{
    animator.SetInteger("SlideChoice", UniformFromOne(SlideNr));
}

bool RandomAnimInt::SetProperty(std::string_view key, std::string_view value)
{
    if (key == "parameter")
    {
        _parameter = std::string(value);
        return !_parameter.empty();
    }
    if (key == "restoreSpeed")
    {
        return Engine::Invariant::TryParseFloat(value, _randomValues.restoreSpeed);
    }
    if (key == "redrawPenalty")
    {
        return Engine::Invariant::TryParseFloat(value, _randomValues.redrawPenalty);
    }
    if (key == "weights")
    {
        std::vector<float> weights;
        // "0.5,0.2" is cut at the comma into 0.5 and the rest; the next pass finds no comma, takes
        // 0.2 and empties the text, which ends the loop. The list is gathered locally, so a bad or
        // negative entry leaves _weights as it was.
        while (!value.empty())
        {
            const auto comma = value.find(',');
            float w = 0;
            if (!Engine::Invariant::TryParseFloat(value.substr(0, comma), w) || w < 0)
            {
                return false;
            }
            weights.push_back(w);
            value = comma == std::string_view::npos ? std::string_view{} : value.substr(comma + 1);
        }
        _weights = std::move(weights);
        return !_weights.empty();
    }
    return false;
}

void RandomAnimInt::Initialise()
{
    // Runs at the first entry, when the properties have been read in whatever order they came.
    // Weights changed later reach the drawer only through another call to this.
    _randomValues.weights = _weights;
    _randomValues.initialized = false;
    _initialised = true;
}

void RandomAnimInt::OnStateEnter(Anim::Animator& animator, const Anim::AnimatorStateInfo&, int)
{
    if (!_initialised)
    {
        Initialise();
    }
    animator.SetInteger(_parameter, _randomValues.Draw());
}

void AnimStateEntry::OnStateEnter(Anim::Animator&, const Anim::AnimatorStateInfo& info, int)
{
    // Callbacks are optional, and calling an empty std::function would throw.
    if (OnEntry)
    {
        OnEntry(info);
    }
}

void AnimStateEntry::OnStateExit(Anim::Animator&, const Anim::AnimatorStateInfo& info, int)
{
    if (OnExit)
    {
        OnExit(info);
    }
}
