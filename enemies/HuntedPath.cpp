/*
 * Reads a prey's route from scene properties, collects its nodes in Awake and answers where the
 * prey goes next. The queries all depend on _currentNode, which GoNext raises without a limit, so
 * each of them copes with an index past the end. OnEnable and OnDisable keep the shared list in
 * all() in step with the enabled paths.
 */
#include "enemies/HuntedPath.h"

#include "enemies/ScavengerWaypoints.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Transform.h"

bool HuntedNode::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "waitingTime")
    {
        return Engine::PropertyText::ReadNonNegative(value, waitingTime);
    }
    return false;
}

bool HuntedPath::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "startDoor")
    {
        return ReadDoorType(value, startDoor);
    }
    if (key == "endDoor")
    {
        return ReadDoorType(value, endDoor);
    }
    if (key == "scavengerDefinition")
    {
        return ScavengerDefinition::Read(value, scavengerDefinition);
    }
    return false;
}

// The list is a local static, so it exists before the first path registers itself.
std::vector<HuntedPath*>& HuntedPath::all()
{
    static std::vector<HuntedPath*> enabled;
    return enabled;
}

void HuntedPath::OnEnable()
{
    all().push_back(this);
}

void HuntedPath::OnDisable()
{
    std::erase(all(), this);
}

void HuntedPath::Awake()
{
    // Nodes that are already set win over the children.
    if (!huntedNodes.empty())
    {
        return;
    }
    for (std::size_t i = 0; i < transform()->childCount(); ++i)
    {
        if (auto* node = transform()->GetChild(i)->gameObject()->GetComponent<HuntedNode>())
        {
            huntedNodes.emplace_back(node);
        }
    }
}

glm::vec3 HuntedPath::NodePosition(int index) const
{
    // An empty handle counts like a bad index.
    if (index < 0 || index >= nodeCount() || !huntedNodes[static_cast<std::size_t>(index)])
    {
        return transform()->position();
    }
    return huntedNodes[static_cast<std::size_t>(index)]->transform()->position();
}

glm::vec3 HuntedPath::CurrentDestination() const
{
    // With 3 nodes, index 5 is held at 2; with none, -1 leads to the path's own point.
    return NodePosition(_currentNode < nodeCount() ? _currentNode : nodeCount() - 1);
}

float HuntedPath::CurrentDestinationDelay() const
{
    if (_currentNode < 0 || _currentNode >= nodeCount())
    {
        return 0;
    }
    const HuntedNode* node = huntedNodes[static_cast<std::size_t>(_currentNode)].get();
    return node != nullptr ? node->waitingTime : 0.0f;
}

bool HuntedPath::Finished() const
{
    // Without nodes this is true from the start, since 0 >= -1.
    return _currentNode >= nodeCount() - 1;
}
