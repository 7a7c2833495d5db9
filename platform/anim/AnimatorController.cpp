/*
 * Turns the text of a controller into an AnimatorController and lets an override controller swap
 * its clips. Load looks in a per-world cache, then reads and checks the file and passes the text
 * to Parse, which runs a ControllerParser over it once. The parser hands each line to the handler
 * for its first word, and the handler adds to the controller under construction. Names are looked
 * up among what has been read so far, so parameters, clips, layers and states must stand above the
 * lines that use them. The first fault drops the whole controller, so callers get a complete one
 * or null. Afterwards clips are found by their original name, and Resolve maps them to their
 * replacements.
 */
#include "platform/anim/AnimatorController.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/engine/Console.h"
#include "platform/engine/ContentFaults.h"
#include "platform/engine/FrameSystems.h"
#include "platform/engine/Invariant.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Resources.h"

namespace Anim
{
namespace
{
// The order must match the HumanBodyBones values: HumanBoneName indexes by the enum value, and the
// parser turns a position found here back into an index of bones_. A missing entry would still
// build and leave an empty name at the end.
constexpr std::array<std::string_view, static_cast<int>(HumanBodyBones::Count)> kBoneNames = {
    "Hips",          "LeftUpperLeg", "LeftLowerLeg", "RightUpperLeg", "RightLowerLeg",
    "Spine",         "Chest",        "LeftUpperArm", "LeftLowerArm",  "RightUpperArm",
    "RightLowerArm", "LeftHand",     "RightHand",    "Head",
};

// Controllers read in this world, by name; emptied with the world.
std::unordered_map<std::string, std::shared_ptr<AnimatorController>>& Cache()
{
    static std::unordered_map<std::string, std::shared_ptr<AnimatorController>> cache;
    // Runs once, at the first call of Cache(), and registers the clearing of the map. Clearing
    // drops just the cache's share of a controller; one still held elsewhere lives on.
    static const int registration =
        Engine::FrameSystems::Add(Engine::FramePhase::Animation, 1000, {}, [] { cache.clear(); });
    (void)registration;
    return cache;
}

}  // namespace

std::string_view HumanBoneName(HumanBodyBones bone)
{
    // After the cast a negative value is a huge index, so the one comparison below rejects values
    // off either end and gives an empty name.
    const auto i = static_cast<std::size_t>(bone);
    return i < kBoneNames.size() ? kBoneNames[i] : std::string_view();
}

void AnimationClip::AddEvent(AnimationEvent event)
{
    // Keeps events_ sorted by time, which this search itself relies on. upper_bound lands after
    // equal times, so events at the same moment stay in the order they were added: with 0.2 and
    // 0.5 present, a new 0.2 goes to index 1.
    const auto at = std::upper_bound(events_.begin(), events_.end(), event.time,
                                     [](float t, const AnimationEvent& e) { return t < e.time; });
    events_.insert(at, std::move(event));
}

// Gives the clips that would really play, in the order of the definition: each original is passed
// through Resolve, so replacements of an override controller show up in place of what they
// replace. One replacement used for two clips appears twice.
std::vector<ClipPtr> RuntimeAnimatorController::animationClips() const
{
    std::vector<ClipPtr> out;
    for (const ClipPtr& clip : definition().clips())
    {
        out.push_back(Resolve(clip));
    }
    return out;
}

// Reads a controller file line by line; the first fault ends the read with its line number.
class ControllerParser
{
public:
    // The text is kept as a view, so the caller's buffer must outlive Run. The name has been moved
    // into the controller by the time the body runs, which is why the fallback label reads it from
    // there.
    ControllerParser(std::string name, std::string_view text, std::string file)
        : controller_(new AnimatorController(std::move(name))), text_(text), file_(std::move(file))
    {
        if (file_.empty())
        {
            file_ = "controller '" + controller_->name_ + "'";
        }
    }

    // Can be called once per parser, since success moves the controller out. Null means the reason
    // has already been reported.
    std::shared_ptr<AnimatorController> Run()
    {
        // Checked before any splitting, so oversized text costs no parsing.
        if (text_.size() > AnimatorController::kMaxBytes)
        {
            Engine::Console::Write(Engine::LogLevel::Error,
                                   "[ERROR]Anim: controller '" + controller_->name_ +
                                       "' is larger than " +
                                       std::to_string(AnimatorController::kMaxBytes) + " bytes");
            return nullptr;
        }
        for (const std::string_view rawLine : Engine::Invariant::Split(text_, '\n'))
        {
            // Counted before blank and comment lines are skipped, so the number matches the file
            // as an editor shows it, starting at 1.
            ++lineNumber_;
            std::string_view line = rawLine;
            // The cut comes before quotes are looked at, so a '#' inside a quoted value starts a
            // comment as well.
            if (const auto hash = line.find('#'); hash != std::string_view::npos)
            {
                line = line.substr(0, hash);
            }
            const auto tokens = Engine::Invariant::SplitWords(line);
            // The test for empty tokens must come first, because Line reads t[0] without checking.
            if (!tokens.empty() && !Line(tokens))
            {
                Engine::ContentFaults::Report(file_ + " line " + std::to_string(lineNumber_),
                                              error_ + "; controller refused");
                return nullptr;
            }
        }
        // The first layer must have a state; later layers may be empty. This can be known just at
        // the end of the text, so the reported line is the last one.
        if (controller_->layers_.empty() || controller_->layers_.front().states.empty())
        {
            Engine::ContentFaults::Report(file_ + " line " + std::to_string(lineNumber_),
                                          "the controller has no state; controller refused");
            return nullptr;
        }
        return std::shared_ptr<AnimatorController>(std::move(controller_));
    }

private:
    // Returns false so that a handler can record the message and give up in one statement. Options
    // also looks at error_ to see whether a more exact message is already there.
    bool Fail(std::string message)
    {
        error_ = std::move(message);
        return false;
    }

    bool CheckName(std::string_view name)
    {
        if (name.size() > AnimatorController::kMaxNameLength)
        {
            return Fail("name longer than " + std::to_string(AnimatorController::kMaxNameLength));
        }
        return true;
    }

    bool Line(const std::vector<std::string_view>& t)
    {
        // The limit applies to each word of the line, so a key=value option counts with its key
        // and a quoted text counts word by word.
        for (std::string_view token : t)
        {
            if (!CheckName(token))
            {
                return false;
            }
        }
        const std::string_view kind = t[0];
        if (kind == "parameter")
        {
            return Parameter(t);
        }
        if (kind == "clip")
        {
            return Clip(t);
        }
        if (kind == "event")
        {
            return Event(t);
        }
        if (kind == "bone")
        {
            return Bone(t);
        }
        if (kind == "layer")
        {
            return Layer(t);
        }
        if (kind == "state")
        {
            return State(t);
        }
        if (kind == "transition")
        {
            return Transition(t);
        }
        if (kind == "behaviour")
        {
            return Behaviour(t);
        }
        return Fail("unknown line '" + std::string(kind) + "'");
    }

    // key=value options after `first`; each key must be one `accept` takes.
    template <class Accept>
    bool Options(const std::vector<std::string_view>& t, std::size_t first, Accept accept)
    {
        // Options may come in any order. A key given twice reaches accept twice, so for a plain
        // value the later one wins.
        for (std::size_t i = first; i < t.size(); ++i)
        {
            // Splits at the first '=', so the value may contain more of them. "=5" is refused for
            // its missing key, while "string=" passes on an empty value.
            const auto eq = t[i].find('=');
            if (eq == std::string_view::npos || eq == 0)
            {
                return Fail("expected key=value, got '" + std::string(t[i]) + "'");
            }
            const std::string_view key = t[i].substr(0, eq);
            std::string_view value = t[i].substr(eq + 1);
            const std::size_t start = i;
            // A quoted value ("can shoot") runs over the words up to its closing quote.
            if (!value.empty() && value.front() == '"')
            {
                // The words are views into one line, so stretching the view from its start to the
                // end of the next word takes in the blanks between them unchanged. For string="can
                // shoot" the value grows from "can to "can shoot" and loses its quotes below. The
                // size test keeps a lone quote from passing as its own closing one.
                while ((value.size() < 2 || value.back() != '"') && i + 1 < t.size())
                {
                    // Moves the outer loop's index too, so the words swallowed here are not read
                    // again as options.
                    ++i;
                    value = std::string_view(value.data(),
                                             static_cast<std::size_t>(t[i].data() + t[i].size() -
                                                                      value.data()));
                }
                if (value.size() < 2 || value.back() != '"')
                {
                    return Fail("unclosed quote in '" + std::string(t[start]) + "'");
                }
                value = value.substr(1, value.size() - 2);
            }
            // When accept has called Fail itself, as for an unknown clip, its message is kept.
            // Otherwise a general one names the word where the option began, not the last word of
            // a quoted value.
            if (!accept(key, value))
            {
                return error_.empty() ? Fail("bad option '" + std::string(t[start]) + "'")
                                      : false;
            }
        }
        return true;
    }

    bool Parameter(const std::vector<std::string_view>& t)
    {
        if (t.size() < 3 || t.size() > 4)
        {
            return Fail("parameter needs a name, a type and an optional default");
        }
        auto& params = controller_->parameters_;
        if (params.size() >= AnimatorController::kMaxParameters)
        {
            return Fail("too many parameters");
        }
        ParameterDef p;
        p.name = std::string(t[1]);
        p.hash = StringToHash(t[1]);
        // Compared by hash, as later look-ups are: two different names with the same hash are
        // refused as well, since they could not be told apart afterwards.
        if (controller_->FindParameter(p.hash) >= 0)
        {
            return Fail("parameter '" + p.name + "' given twice");
        }
        static constexpr std::pair<std::string_view, ParameterType> kTypes[] = {
            {"float", ParameterType::Float},
            {"int", ParameterType::Int},
            {"bool", ParameterType::Bool},
            {"trigger", ParameterType::Trigger}};
        const auto* type = std::find_if(std::begin(kTypes), std::end(kTypes),
                                        [&](const auto& k) { return k.first == t[2]; });
        if (type == std::end(kTypes))
        {
            return Fail("unknown parameter type '" + std::string(t[2]) + "'");
        }
        p.type = type->second;
        if (t.size() == 4)
        {
            bool b = false;
            std::int32_t i = 0;
            // Each type has its own reader. Float writes straight into the definition, int goes
            // through i, and bool and trigger go through b; the latter are converted below once
            // the text is known to be good.
            const bool ok = p.type == ParameterType::Float
                                ? Engine::PropertyText::ReadFinite(t[3], p.defaultValue)
                            : p.type == ParameterType::Int
                                ? Engine::Invariant::TryParseInt32(t[3], i)
                                : Engine::PropertyText::ReadFlag(t[3], b);
            if (!ok)
            {
                return Fail("bad default '" + std::string(t[3]) + "'");
            }
            if (p.type == ParameterType::Int)
            {
                // Defaults of all types share one float field, which holds whole numbers exactly
                // up to 16777216 in size.
                p.defaultValue = static_cast<float>(i);
            }
            else if (p.type != ParameterType::Float)
            {
                p.defaultValue = b ? 1.0f : 0.0f;
            }
        }
        // Conditions refer to parameters by position in this list, so entries are appended and
        // never reordered.
        params.push_back(std::move(p));
        return true;
    }

    bool Clip(const std::vector<std::string_view>& t)
    {
        if (t.size() < 2)
        {
            return Fail("clip needs a name");
        }
        if (controller_->clips_.size() >= AnimatorController::kMaxClips)
        {
            return Fail("too many clips");
        }
        if (controller_->FindClip(t[1]))
        {
            return Fail("clip '" + std::string(t[1]) + "' given twice");
        }
        // Starts at 0 so that a clip line without a length option fails the test below.
        float length = 0;
        bool loop = false;
        glm::vec3 velocity(0.0f);
        if (!Options(t, 2,
                     [&](std::string_view k, std::string_view v)
                     {
                         return k == "length"     ? Engine::PropertyText::ReadFinite(v, length)
                                : k == "loop"     ? Engine::PropertyText::ReadFlag(v, loop)
                                : k == "velocity" ? Engine::PropertyText::ReadVector3(v, velocity)
                                                  : false;
                     }))
        {
            return false;
        }
        if (!(length > 0))
        {
            return Fail("clip '" + std::string(t[1]) + "' needs a length above 0");
        }
        controller_->clips_.push_back(
            std::make_shared<AnimationClip>(std::string(t[1]), length, loop, velocity));
        return true;
    }

    bool Event(const std::vector<std::string_view>& t)
    {
        if (t.size() < 4)
        {
            return Fail("event needs a clip, a time and a method");
        }
        // The pointer shares the clip the controller holds, so the AddEvent call at the end
        // changes that clip and not a copy.
        const ClipPtr clip = controller_->FindClip(t[1]);
        if (!clip)
        {
            return Fail("event of unknown clip '" + std::string(t[1]) + "'");
        }
        if (clip->events().size() >= AnimatorController::kMaxEventsPerClip)
        {
            return Fail("too many events on clip '" + clip->name() + "'");
        }
        AnimationEvent e;
        // Both ends count as inside: on a clip of length 1.5, times 0 and 1.5 are accepted and 1.6
        // is refused.
        if (!Engine::PropertyText::ReadFinite(t[2], e.time) || e.time < 0 ||
            e.time > clip->length())
        {
            return Fail("event time '" + std::string(t[2]) + "' outside the clip");
        }
        e.functionName = std::string(t[3]);
        if (!Options(t, 4,
                     [&](std::string_view k, std::string_view v)
                     {
                         if (k == "string")
                         {
                             e.stringParameter = std::string(v);
                             return true;
                         }
                         return k == "float" ? Engine::PropertyText::ReadFinite(v, e.floatParameter)
                                : k == "int" ? Engine::Invariant::TryParseInt32(v, e.intParameter)
                                             : false;
                     }))
        {
            return false;
        }
        // Event lines need not be in time order, because AddEvent sorts each into place.
        clip->AddEvent(std::move(e));
        return true;
    }

    bool Bone(const std::vector<std::string_view>& t)
    {
        if (t.size() != 3)
        {
            return Fail("bone needs a bone name and a path");
        }
        const auto* at = std::find(kBoneNames.begin(), kBoneNames.end(), t[1]);
        if (at == kBoneNames.end())
        {
            return Fail("unknown bone '" + std::string(t[1]) + "'");
        }
        // The position in kBoneNames is the bone's enum value, which BonePath uses as its index. A
        // second line for the same bone replaces the path.
        controller_->bones_[at - kBoneNames.begin()] = std::string(t[2]);
        // One mapped bone is enough to mark the controller as human.
        controller_->human_ = true;
        return true;
    }

    bool Layer(const std::vector<std::string_view>& t)
    {
        if (t.size() < 2)
        {
            return Fail("layer needs a name");
        }
        if (controller_->layers_.size() >= AnimatorController::kMaxLayers)
        {
            return Fail("too many layers");
        }
        LayerDef layer;
        // A quoted name ("Base Layer") runs over the words up to its closing quote.
        std::size_t next = 2;
        std::string_view name = t[1];
        if (name.front() == '"')
        {
            // For layer "Base Layer" weight=0.5 the name takes in two words and next moves from 2
            // to 3, leaving it on the first option.
            while ((name.size() < 2 || name.back() != '"') && next < t.size())
            {
                name = std::string_view(
                    name.data(),
                    static_cast<std::size_t>(t[next].data() + t[next].size() - name.data()));
                ++next;
            }
            // Three characters are the least a quoted name can have, so "" is refused here, unlike
            // an empty quoted option value.
            if (name.size() < 3 || name.back() != '"')
            {
                return Fail("unclosed or empty quoted layer name");
            }
            name = name.substr(1, name.size() - 2);
        }
        layer.name = std::string(name);
        if (!Options(t, next,
                     [&](std::string_view k, std::string_view v) {
                         return k == "weight" && Engine::PropertyText::ReadFinite(v, layer.weight);
                     }))
        {
            return false;
        }
        // A weight out of range is pulled in, not refused: 1.4 becomes 1.
        layer.weight = std::clamp(layer.weight, 0.0f, 1.0f);
        // From here on this is the current layer, and the state, transition and behaviour lines
        // that follow belong to it.
        controller_->layers_.push_back(std::move(layer));
        return true;
    }

    // Gives the layer added last, or null with the error already recorded. The pointer goes into a
    // vector, so it must not be kept past the next layer line; each handler asks again.
    LayerDef* CurrentLayer()
    {
        if (controller_->layers_.empty())
        {
            Fail("state lines come after a layer line");
            return nullptr;
        }
        return &controller_->layers_.back();
    }

    // Compares the whole path, not the short name, and returns the position that transitions
    // store, or -1.
    static int FindState(const LayerDef& layer, std::string_view path)
    {
        for (std::size_t i = 0; i < layer.states.size(); ++i)
        {
            if (layer.states[i].path == path)
            {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    // Groups are not declared; one exists as soon as a state's path starts with its name and a
    // dot. "Move" matches "Move.Run" but neither "Mover" nor a state called "Move". The size test
    // comes first so that reading the character after the prefix stays in range.
    static bool IsGroup(const LayerDef& layer, std::string_view group)
    {
        return std::any_of(layer.states.begin(), layer.states.end(),
                           [&](const StateDef& s)
                           {
                               return s.path.size() > group.size() &&
                                      s.path.compare(0, group.size(), group) == 0 &&
                                      s.path[group.size()] == '.';
                           });
    }

    bool State(const std::vector<std::string_view>& t)
    {
        LayerDef* layer = CurrentLayer();
        if (layer == nullptr)
        {
            return false;
        }
        if (t.size() < 2)
        {
            return Fail("state needs a name");
        }
        if (layer->states.size() >= AnimatorController::kMaxStates)
        {
            return Fail("too many states");
        }
        StateDef s;
        s.path = std::string(t[1]);
        // The parts are views into s.path, so the path must stay unchanged until the short name is
        // taken from the last part below.
        const auto groups = Engine::Invariant::Split(s.path, '.');
        // The last part is the state itself, hence one more part than groups: "Move.Run.Fast" has
        // three parts and two groups.
        if (groups.size() > AnimatorController::kMaxGroupDepth + 1)
        {
            return Fail("state '" + s.path + "' nested deeper than " +
                        std::to_string(AnimatorController::kMaxGroupDepth) + " groups");
        }
        if (std::any_of(groups.begin(), groups.end(), [](std::string_view g) { return g.empty(); }))
        {
            return Fail("state '" + s.path + "' has an empty group name");
        }
        // "any" is reserved because Transition reads it as a source of its own and would never
        // reach a state of that name. A nested "Move.any" is allowed.
        if (FindState(*layer, s.path) >= 0 || s.path == "any")
        {
            return Fail("state '" + s.path + "' given twice or reserved");
        }
        s.name = std::string(groups.back());
        // In a layer named Base, the path "Move.Run" gives the full path "Base.Move.Run" and the
        // short name "Run".
        s.fullPath = layer->name + "." + s.path;
        bool isDefault = false;
        if (!Options(t, 2,
                     [&](std::string_view k, std::string_view v)
                     {
                         if (k == "clip")
                         {
                             const ClipPtr clip = controller_->FindClip(v);
                             if (!clip)
                             {
                                 return Fail("unknown clip '" + std::string(v) + "'");
                             }
                             // The state stores the clip's position in clips_, not a pointer, so
                             // the state keeps naming the original clip.
                             s.clip = static_cast<int>(std::find(controller_->clips_.begin(),
                                                                 controller_->clips_.end(), clip) -
                                                       controller_->clips_.begin());
                             return true;
                         }
                         if (k == "tag")
                         {
                             s.tag = std::string(v);
                             return true;
                         }
                         return k == "speed"     ? Engine::PropertyText::ReadFinite(v, s.speed)
                                : k == "default" ? Engine::PropertyText::ReadFlag(v, isDefault)
                                                 : false;
                     }))
        {
            return false;
        }
        // Hashed after the options, because the tag is not known before them.
        s.shortNameHash = StringToHash(s.name);
        s.pathHash = StringToHash(s.path);
        s.fullPathHash = StringToHash(s.fullPath);
        s.tagHash = StringToHash(s.tag);
        if (isDefault)
        {
            // Read before the state is appended, so the current size is the index it will get. If
            // several states are marked default, the last one wins.
            layer->defaultState = static_cast<int>(layer->states.size());
        }
        layer->states.push_back(std::move(s));
        return true;
    }

    // Reads one condition without blanks: "name", "!name", or a name, an operator and a number.
    // "speed>0.1" gives parameter speed, mode Greater and threshold 0.1. On false the error is
    // already recorded.
    bool ConditionToken(std::string_view c, Condition& out)
    {
        static constexpr std::pair<std::string_view, ConditionMode> kOps[] = {
            {"==", ConditionMode::Equals},
            {"!=", ConditionMode::NotEqual},
            {">", ConditionMode::Greater},
            {"<", ConditionMode::Less}};
        std::string_view name = c;
        std::string_view value;
        out.mode = ConditionMode::If;
        // A leading '!' negates when the word holds no '='.
        if (!c.empty() && c.front() == '!' && c.find('=') == std::string_view::npos)
        {
            name = c.substr(1);
            out.mode = ConditionMode::IfNot;
        }
        // Operators are tried in table order, the two-character ones first. The position must be
        // above 0 so that a name stands before the operator. There is no ">=": "speed>=1" splits
        // at '>' and leaves "=1" as the threshold text.
        for (const auto& [op, mode] : kOps)
        {
            if (const auto at = c.find(op); at != std::string_view::npos && at > 0)
            {
                name = c.substr(0, at);
                value = c.substr(at + op.size());
                out.mode = mode;
                break;
            }
        }
        out.parameter = controller_->FindParameter(StringToHash(name));
        if (out.parameter < 0)
        {
            return Fail("condition on unknown parameter '" + std::string(name) + "'");
        }
        const ParameterType type = controller_->parameters_[out.parameter].type;
        const bool compares = out.mode != ConditionMode::If && out.mode != ConditionMode::IfNot;
        // An int takes all four comparisons, a float just > and <, a bool the plain and the
        // negated form, and a trigger the plain form alone.
        const bool typeFits =
            compares ? (type == ParameterType::Int ||
                        (type == ParameterType::Float && out.mode != ConditionMode::Equals &&
                         out.mode != ConditionMode::NotEqual))
                     : (type == ParameterType::Bool ||
                        (type == ParameterType::Trigger && out.mode == ConditionMode::If));
        if (!typeFits)
        {
            return Fail("condition '" + std::string(c) + "' does not fit the parameter's type");
        }
        if (compares && !Engine::PropertyText::ReadFinite(value, out.threshold))
        {
            return Fail("bad threshold in '" + std::string(c) + "'");
        }
        return true;
    }

    bool Transition(const std::vector<std::string_view>& t)
    {
        LayerDef* layer = CurrentLayer();
        if (layer == nullptr)
        {
            return false;
        }
        if (t.size() < 3)
        {
            return Fail("transition needs a source and a destination");
        }
        TransitionDef tr;
        // "any" sets neither from nor fromGroup, and that pair of unset fields is how the
        // insertion at the end recognises it.
        if (t[1] != "any")
        {
            // A state is looked for before a group, so where "Move" is both a state and a group
            // the transition starts from the state alone.
            tr.from = FindState(*layer, t[1]);
            if (tr.from < 0)
            {
                if (!IsGroup(*layer, t[1]))
                {
                    return Fail("transition from unknown state '" + std::string(t[1]) + "'");
                }
                tr.fromGroup = std::string(t[1]);
            }
        }
        // The destination must be a state; a group name is refused because it does not say which
        // state to enter.
        tr.to = FindState(*layer, t[2]);
        if (tr.to < 0)
        {
            return Fail("transition to unknown state '" + std::string(t[2]) + "'");
        }
        std::size_t i = 3;
        for (; i < t.size() && t[i] != "if"; ++i)
        {
            const auto eq = t[i].find('=');
            // Without '=' the position is npos, so the key is the whole word and the value is
            // empty.
            const std::string_view k = t[i].substr(0, eq);
            const std::string_view v = eq == std::string_view::npos ? "" : t[i].substr(eq + 1);
            // A bad or negative exit value falls through to the next branch, where the key is not
            // "duration", and so ends in the same error.
            if (k == "exit" && Engine::PropertyText::ReadFinite(v, tr.exitTime) && tr.exitTime >= 0)
            {
                tr.hasExitTime = true;
            }
            else if (!(k == "duration" && Engine::PropertyText::ReadFinite(v, tr.duration) &&
                       tr.duration >= 0))
            {
                return Fail("bad transition option '" + std::string(t[i]) + "'");
            }
        }
        // Steps over the "if". With no "if" the index is already at the end, and the step just
        // takes it past, so the loop does not run.
        for (++i; i < t.size(); ++i)
        {
            if (tr.conditions.size() >= AnimatorController::kMaxConditions)
            {
                return Fail("too many conditions");
            }
            Condition c;
            if (!ConditionToken(t[i], c))
            {
                return false;
            }
            tr.conditions.push_back(c);
        }
        // Such a transition would have nothing to say when it should be taken.
        if (!tr.hasExitTime && tr.conditions.empty())
        {
            return Fail("transition with neither exit time nor condition");
        }
        if (tr.from < 0 && tr.fromGroup.empty())
        {
            // Puts "any" transitions ahead of the rest while both kinds keep their file order.
            // With any-to-Die and Idle-to-Walk in the list, a new any-to-Hit goes between them.
            // Code that goes through the list from the front meets the "any" ones first.
            const auto firstOther = std::find_if(
                layer->transitions.begin(), layer->transitions.end(),
                [](const TransitionDef& d) { return d.from >= 0 || !d.fromGroup.empty(); });
            layer->transitions.insert(firstOther, std::move(tr));
        }
        else
        {
            layer->transitions.push_back(std::move(tr));
        }
        return true;
    }

    bool Behaviour(const std::vector<std::string_view>& t)
    {
        LayerDef* layer = CurrentLayer();
        if (layer == nullptr)
        {
            return false;
        }
        if (t.size() < 3)
        {
            return Fail("behaviour needs a state and a type");
        }
        const int state = FindState(*layer, t[1]);
        if (state < 0)
        {
            return Fail("behaviour on unknown state '" + std::string(t[1]) + "'");
        }
        BehaviourDef b;
        b.type = std::string(t[2]);
        if (!Options(t, 3,
                     [&](std::string_view k, std::string_view v)
                     {
                         // Every key is accepted and kept as text in file order, repeats included,
                         // because the parser does not know which properties the type has. The
                         // type name is not checked here either.
                         b.properties.emplace_back(std::string(k), std::string(v));
                         return true;
                     }))
        {
            return false;
        }
        layer->states[static_cast<std::size_t>(state)].behaviours.push_back(std::move(b));
        return true;
    }

    // Owned here until Run hands it over, so a refused controller is freed together with the
    // parser.
    std::unique_ptr<AnimatorController> controller_;
    std::string_view text_;
    std::string file_;
    // Empty until the first fault, after which the read stops.
    std::string error_;
    int lineNumber_ = 0;
};

// Parses without touching the cache. The text is needed just for the length of the call; an empty
// file name makes messages name the controller instead.
std::shared_ptr<AnimatorController> AnimatorController::Parse(std::string name,
                                                             std::string_view text,
                                                             std::string file)
{
    return ControllerParser(std::move(name), text, std::move(file)).Run();
}

// Callers asking for the same name share one controller until the cache is emptied. Failures are
// not stored, so the next call reads the file and reports again.
std::shared_ptr<AnimatorController> AnimatorController::Load(std::string_view name)
{
    auto& cache = Cache();
    if (auto it = cache.find(std::string(name)); it != cache.end())
    {
        return it->second;
    }
    const std::string path = "animation/" + std::string(name) + ".controller";
    // A slash is refused on top of the path check, so a name cannot reach into a subfolder.
    if (name.empty() || name.find('/') != std::string_view::npos ||
        !Engine::Resources::IsSafeName(path))
    {
        Engine::Console::Write(Engine::LogLevel::Error,
                               "[ERROR]Anim: unsafe controller name '" + std::string(name) + "'");
        return nullptr;
    }
    const auto text = Engine::Resources::LoadText(path);
    if (!text)
    {
        Engine::ContentFaults::Report(path, "no controller '" + std::string(name) + "'");
        return nullptr;
    }
    // Every controller file ends its last line; one that stops inside a line was cut short,
    // and whatever it lost (states, transitions) would only show as a zombie that cannot play.
    if (!text->empty() && text->back() != '\n')
    {
        const auto lines = std::count(text->begin(), text->end(), '\n') + 1;
        Engine::ContentFaults::Report(path + " line " + std::to_string(lines),
                                      "the file stops inside a line: it is cut short; "
                                      "controller refused");
        return nullptr;
    }
    auto controller = Parse(std::string(name), *text, path);
    if (controller)
    {
        cache.emplace(std::string(name), controller);
    }
    return controller;
}

// Searches by the clip's own name and ignores overrides, which is what SetOverride and GetOverride
// need for their keys. Null when there is none.
ClipPtr AnimatorController::FindClip(std::string_view name) const
{
    for (const ClipPtr& clip : clips_)
    {
        if (clip->name() == name)
        {
            return clip;
        }
    }
    return nullptr;
}

int AnimatorController::FindParameter(std::int32_t hash) const
{
    for (std::size_t i = 0; i < parameters_.size(); ++i)
    {
        if (parameters_[i].hash == hash)
        {
            return static_cast<int>(i);
        }
    }
    return -1;
}

const std::string& AnimatorController::BonePath(HumanBodyBones bone) const
{
    // Static because the function returns a reference, which must stay valid after the call for a
    // value outside the bone list.
    static const std::string kNone;
    const auto i = static_cast<std::size_t>(bone);
    return i < kBoneNames.size() ? bones_[i] : kNone;
}

// The base must not be null, since Resolve goes through it for clips without an override here.
AnimatorOverrideController::AnimatorOverrideController(ControllerPtr base) : base_(std::move(base))
{
}

// The override set here wins; otherwise the base is asked, so override controllers can be stacked
// with the outermost deciding. A replacement is returned as it is, not looked up again as an
// original.
const ClipPtr& AnimatorOverrideController::Resolve(const ClipPtr& original) const
{
    if (auto it = overrides_.find(original.get()); it != overrides_.end())
    {
        return it->second;
    }
    return base_->Resolve(original);
}

// The name is that of the original clip even when it is already replaced: after Walk has been
// overridden with Limp, a further change still asks for Walk. A null replacement takes the
// override away, and doing so where none is set still returns true.
bool AnimatorOverrideController::SetOverride(std::string_view originalName, ClipPtr replacement)
{
    const ClipPtr original = definition().FindClip(originalName);
    if (!original)
    {
        Engine::Console::Write(Engine::LogLevel::Error,
                               "[ERROR]Anim: controller '" + name() + "' has no clip '" +
                                   std::string(originalName) + "' to override");
        return false;
    }
    if (replacement)
    {
        overrides_[original.get()] = std::move(replacement);
    }
    else
    {
        overrides_.erase(original.get());
    }
    return true;
}

// Looks at this controller's own overrides and not at those of its base. Null stands both for an
// unknown clip and for one not overridden here.
ClipPtr AnimatorOverrideController::GetOverride(std::string_view originalName) const
{
    const ClipPtr original = definition().FindClip(originalName);
    if (!original)
    {
        return nullptr;
    }
    auto it = overrides_.find(original.get());
    return it == overrides_.end() ? nullptr : it->second;
}

}  // namespace Anim
