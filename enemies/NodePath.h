#pragma once
// A named path through scene transforms, drawn in the level editor; the game reads none.

#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace Engine
{
class Transform;
}

struct PathNodes
{
    std::string name;
    Engine::Transform* node = nullptr;
};

class NodePath
{
public:
    std::string name;
    bool show_path = true;
    bool is_closed = false;
    std::vector<PathNodes> nodes;
    int path_smooth = 20;
    glm::vec4 color_path{1, 0, 0, 1};
    glm::vec4 color_node{0, 1, 0, 1};
    float line_weight = 1;
    float node_size = 0.3f;

    // The node positions in list order (built on first use), the first again when closed.
    const std::vector<glm::vec3>& path();
    const std::vector<glm::vec3>& path_closed() { return path(); }
    void RefreshPath();

private:
    std::vector<glm::vec3> _path;
    bool built_ = false;
};
