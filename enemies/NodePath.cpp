/*
 * Gathers the nodes' world positions into a cached list on first request; nodes that move later
 * show up only after another RefreshPath call.
 */
#include "enemies/NodePath.h"

#include "foundation/Debug.h"
#include "platform/engine/Transform.h"

const std::vector<glm::vec3>& NodePath::path()
{
    if (!built_)
    {
        RefreshPath();
    }
    return _path;
}

void NodePath::RefreshPath()
{
    _path.clear();
    // Nodes without a transform are skipped, so an index into the path can differ from the index
    // into nodes.
    for (const PathNodes& n : nodes)
    {
        if (n.node != nullptr)
        {
            _path.push_back(n.node->position());
        }
    }
    if (is_closed && !nodes.empty())
    {
        if (nodes.front().node != nullptr)
        {
            _path.push_back(nodes.front().node->position());
        }
        else
        {
            // A data error: the path cannot close on a node that has no place.
            Kv4::Debug::LogErrorf("Node path {0} is closed on a node without a transform", name);
        }
    }
    built_ = true;
}
