#pragma once
// Engine-private: the scene file format. One entry per line, nesting by two-space indent:
//
//   # a comment
//   object "Van" layer=8 position=0,0,12 rotation=0,90,0 scale=1,1,1 active=false
//     component VanController
//     component SphereCollider radius=0.5 trigger=true
//     object Wheel
//     instance Crate name="Crate A" position=1,0,0
//
// `object` makes a new object, `component` adds a registered component type to the object
// above it (its key=value properties go to Component::SetSceneProperty), `instance` places a
// copy of a registered template.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

namespace Engine
{
struct SceneFileComponent
{
    std::string type;
    std::vector<std::pair<std::string, std::string>> properties;
    int line = 0;
};

struct SceneFileNode
{
    bool isInstance = false;
    std::string name;          // the object's name, or the instance's name override
    std::string templateName;  // instances only
    bool active = true;
    int layer = 0;
    bool hasPosition = false, hasRotation = false, hasScale = false;
    glm::vec3 position{0.0f};
    glm::vec3 rotation{0.0f};  // Euler degrees
    glm::vec3 scale{1.0f};
    std::vector<SceneFileComponent> components;
    std::vector<SceneFileNode> children;
    int line = 0;
};

struct SceneFileLimits
{
    static constexpr std::size_t kMaxBytes = 1u << 20;
    static constexpr int kMaxDepth = 32;
    static constexpr std::size_t kMaxEntries = 20000;
};

// The top-level nodes of a scene file, or nothing with `error` set.
std::optional<std::vector<SceneFileNode>> ParseSceneFile(std::string_view text, std::string& error);
// Creates the nodes' objects in the scene being built; what cannot be built is reported as a
// fault of `file`.
void BuildSceneFile(const std::vector<SceneFileNode>& nodes, std::string_view file);
class GameObject;
// Gives a template the components and children of one node (a template file's object).
void BuildTemplateFile(const SceneFileNode& node, GameObject& templateObject,
                       std::string_view file);

}  // namespace Engine
