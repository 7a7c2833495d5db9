#pragma once
// Animator controllers: the layers, states, transitions, parameters and clips that animators
// play, read from small text files under assets/animation/ and shared by every animator that
// plays them. Override controllers swap clips of a controller for other clips.
//
// The file format: one entry a line, `#` starts a comment, and every name is declared before
// it is used (clips before states, states before transitions):
//
//   parameter Speed float 0              # float | int | bool | trigger, optional default
//   clip Walk length=1.2 loop=true velocity=0,0,1.4
//   event Walk 0.3 Footstep string=left float=1 int=2   # seconds into the clip
//   bone Hips Armature/Hips              # humanoid bone -> path under the animator's object
//   layer Base weight=1
//   state Locomotion.Walk clip=Walk tag=Move speed=1 default=true   # groups before the name
//   transition Locomotion.Idle Locomotion.Walk duration=0.25 if Speed>0.1
//   transition Locomotion Attack duration=0.1 if Attack    # from every state of a group
//   transition any Death duration=0.2 if Dead              # from every other state
//   transition Attack Locomotion.Idle exit=0.9 duration=0.15
//   behaviour Locomotion.Idle idle_picker IdlesNr=3        # a registered behaviour type
//
// Conditions: `Name` (bool true, trigger set), `!Name` (bool false), `Name>v`, `Name<v`
// (float, int), `Name==v`, `Name!=v` (int). Transitions are tried any-state ones first, then
// in file order; the first whose exit time has passed and whose conditions hold starts.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

namespace Engine
{
class Object;
}

namespace Anim
{
// The 32-bit hash by which parameters, states and tags are found (FNV-1a of the name).
constexpr std::int32_t StringToHash(std::string_view name)
{
    std::uint32_t h = 2166136261u;
    for (char c : name)
    {
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    return static_cast<std::int32_t>(h);
}

// A call a clip makes at a time of its playback: the method of that name on the components of
// the animator's object, with its parameters.
struct AnimationEvent
{
    float time = 0;  // seconds into the clip
    std::string functionName;
    std::string stringParameter;
    float floatParameter = 0;
    std::int32_t intParameter = 0;
    Engine::Object* objectReferenceParameter = nullptr;
};

class AnimationClip
{
public:
    AnimationClip(std::string name, float length, bool loop, glm::vec3 velocity)
        : name_(std::move(name)), length_(length), loop_(loop), velocity_(velocity)
    {
    }

    const std::string& name() const { return name_; }
    float length() const { return length_; }
    bool isLooping() const { return loop_; }
    // Root motion: the clip moves its object at this velocity, in the object's own axes.
    glm::vec3 averageSpeed() const { return velocity_; }

    // Events in time order; an event added at run time goes after those at the same time.
    const std::vector<AnimationEvent>& events() const { return events_; }
    void AddEvent(AnimationEvent event);

private:
    std::string name_;
    float length_;
    bool loop_;
    glm::vec3 velocity_;
    std::vector<AnimationEvent> events_;
};
using ClipPtr = std::shared_ptr<AnimationClip>;

enum class ParameterType : std::uint8_t
{
    Float,
    Int,
    Bool,
    Trigger,
};

struct ParameterDef
{
    std::string name;
    std::int32_t hash = 0;
    ParameterType type = ParameterType::Float;
    float defaultValue = 0;  // ints and bools are held as floats too
};

enum class ConditionMode : std::uint8_t
{
    If,  // bool true or trigger set
    IfNot,
    Greater,
    Less,
    Equals,
    NotEqual,
};

struct Condition
{
    int parameter = 0;  // index into the controller's parameters
    ConditionMode mode = ConditionMode::If;
    float threshold = 0;
};

struct TransitionDef
{
    int from = -1;          // state index; -1 with an empty group is the any-state
    std::string fromGroup;  // a sub-state group ("Locomotion"): from each of its states
    int to = 0;
    bool hasExitTime = false;
    float exitTime = 1;  // normalised time of the source state
    float duration = 0;  // seconds of blend
    std::vector<Condition> conditions;
};

struct BehaviourDef
{
    std::string type;
    std::vector<std::pair<std::string, std::string>> properties;
};

struct StateDef
{
    std::string name;      // short name ("Walk")
    std::string path;      // with its groups ("Locomotion.Walk")
    std::string fullPath;  // with the layer ("Base.Locomotion.Walk")
    std::int32_t shortNameHash = 0;
    std::int32_t pathHash = 0;
    std::int32_t fullPathHash = 0;
    std::int32_t tagHash = 0;
    std::string tag;
    int clip = -1;  // index into the controller's clips; -1 plays nothing for 1 s
    float speed = 1;
    std::vector<BehaviourDef> behaviours;
};

struct LayerDef
{
    std::string name;
    float weight = 1;
    int defaultState = 0;  // index into states
    std::vector<StateDef> states;
    std::vector<TransitionDef> transitions;  // any-state ones first, then in file order
};

// The humanoid bones an animator can name.
enum class HumanBodyBones : std::uint8_t
{
    Hips,
    LeftUpperLeg,
    LeftLowerLeg,
    RightUpperLeg,
    RightLowerLeg,
    Spine,
    Chest,
    LeftUpperArm,
    LeftLowerArm,
    RightUpperArm,
    RightLowerArm,
    LeftHand,
    RightHand,
    Head,
    Count,
};
// The bone's name in controller files ("Hips", "LeftUpperLeg", ...).
std::string_view HumanBoneName(HumanBodyBones bone);

// What an animator plays: the controller itself, or an override of one.
class RuntimeAnimatorController
{
public:
    virtual ~RuntimeAnimatorController() = default;
    virtual const std::string& name() const = 0;
    // The definition of the states and transitions.
    virtual const class AnimatorController& definition() const = 0;
    // The clip played in place of `original`.
    virtual const ClipPtr& Resolve(const ClipPtr& original) const = 0;
    // The clips played, in the controller's clip order.
    std::vector<ClipPtr> animationClips() const;
};
using ControllerPtr = std::shared_ptr<const RuntimeAnimatorController>;

class AnimatorController final : public RuntimeAnimatorController,
                                 public std::enable_shared_from_this<AnimatorController>
{
public:
    static constexpr std::size_t kMaxBytes = 64u << 10;
    static constexpr std::size_t kMaxNameLength = 128;
    static constexpr std::size_t kMaxGroupDepth = 8;  // groups above a state
    static constexpr std::size_t kMaxLayers = 8;
    static constexpr std::size_t kMaxStates = 256;  // per layer
    static constexpr std::size_t kMaxParameters = 64;
    static constexpr std::size_t kMaxClips = 256;
    static constexpr std::size_t kMaxConditions = 8;
    static constexpr std::size_t kMaxEventsPerClip = 64;

    // The controller in assets/animation/<name>.controller, read once per world; null (logged)
    // when it is missing, the name is unsafe or the file is malformed.
    static std::shared_ptr<AnimatorController> Load(std::string_view name);
    // The controller of a text; null (logged with the line) when it is malformed.
    // A fault names `file` (default: the controller's name) and its line.
    static std::shared_ptr<AnimatorController> Parse(std::string name, std::string_view text,
                                                     std::string file = {});

    const std::string& name() const override { return name_; }
    const AnimatorController& definition() const override { return *this; }
    const ClipPtr& Resolve(const ClipPtr& original) const override { return original; }

    const std::vector<ParameterDef>& parameters() const { return parameters_; }
    const std::vector<ClipPtr>& clips() const { return clips_; }
    const std::vector<LayerDef>& layers() const { return layers_; }
    // The clip of that name, or null.
    ClipPtr FindClip(std::string_view name) const;
    // Index of the parameter with that hash, or -1.
    int FindParameter(std::int32_t hash) const;
    // The bone's path under the animator's object ("Armature/Hips"), empty when unmapped.
    const std::string& BonePath(HumanBodyBones bone) const;
    bool isHuman() const { return human_; }

private:
    friend class ControllerParser;
    explicit AnimatorController(std::string name) : name_(std::move(name)) {}

    std::string name_;
    std::vector<ParameterDef> parameters_;
    std::vector<ClipPtr> clips_;
    std::vector<LayerDef> layers_;
    std::string bones_[static_cast<int>(HumanBodyBones::Count)];
    bool human_ = false;
};

// Plays a controller with some of its clips replaced.
class AnimatorOverrideController final : public RuntimeAnimatorController
{
public:
    explicit AnimatorOverrideController(ControllerPtr base);

    const std::string& name() const override { return base_->name(); }
    const AnimatorController& definition() const override { return base_->definition(); }
    const ClipPtr& Resolve(const ClipPtr& original) const override;
    const ControllerPtr& runtimeAnimatorController() const { return base_; }

    // Plays `replacement` wherever the clip named `originalName` was played (null: the
    // original again). False (logged) when the controller has no clip of that name.
    bool SetOverride(std::string_view originalName, ClipPtr replacement);
    // The replacement of the named clip, or null.
    ClipPtr GetOverride(std::string_view originalName) const;

private:
    ControllerPtr base_;
    std::unordered_map<const AnimationClip*, ClipPtr> overrides_;
};

}  // namespace Anim
