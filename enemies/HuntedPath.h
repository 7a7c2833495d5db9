#pragma once
// A chase-mode prey's route through the level: its nodes in order (each may make the prey
// wait), the van doors it leaves and comes back by, and the character that runs it.

#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "enemies/ScavengerBase.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

class HuntedNode final : public Engine::Component
{
public:
    float waitingTime = 0;

    // Scene property waitingTime=<s>.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;
};

class HuntedPath final : public Engine::Component
{
public:
    std::vector<Engine::Handle<HuntedNode>> huntedNodes;
    GetawayVanAnimation::DoorType startDoor = GetawayVanAnimation::DoorType::Left;
    GetawayVanAnimation::DoorType endDoor = GetawayVanAnimation::DoorType::Left;
    ScavengerDefinition scavengerDefinition;
    int _currentNode = 0;

    // Every enabled path of the loaded scenes.
    static std::vector<HuntedPath*>& all();

    // The current node's position and waiting time (the path's own point and 0 without
    // nodes).
    glm::vec3 CurrentDestination() const;
    float CurrentDestinationDelay() const;
    // The current node is the last.
    bool Finished() const;
    void GoNext() { ++_currentNode; }
    int nodeCount() const { return static_cast<int>(huntedNodes.size()); }
    glm::vec3 NodePosition(int index) const;

    // Scene properties: startDoor, endDoor (Left, Right, None) and
    // scavengerDefinition=<template>:<mask>:<female>:<door>. The nodes are the children that
    // carry a HuntedNode, in order.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
};
