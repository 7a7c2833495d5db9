#pragma once
// A passage of the level that carries a zombie out of sight from its entrance to its exit
// (a lift, a pipe): when a zombie arrives it switches the entrance objects, starts its
// animation and hands the zombie to the passage; the animation's end lets the zombie go at the
// exit cover.

#include <string>
#include <vector>

#include "game/Effector.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"

namespace GameFlow
{
class CoverPoint;

class NavigationShortcut final : public GameAgent
{
public:
    std::vector<Engine::Handle<Engine::GameObject>> activateStart, deactivateStart, activateEnd,
        deactivateEnd;
    // Trigger of the animator on this object that runs the passage.
    std::string animationCue;
    Engine::Handle<Engine::GameObject> thiefHolder;
    Engine::Handle<CoverPoint> thiefEndCover;

    void ThiefArrived(Engine::GameObject* thiefObject);
    // At the end of the passage's animation.
    void EndShortcut();
    // The zombie object using the passage, or null.
    Engine::GameObject* thief() const { return _thief.get(); }

    // Scene properties: activateStart, deactivateStart, activateEnd, deactivateEnd (object
    // names separated by ';'), animationCue, thiefHolder and thiefEndCover (object names); the
    // names are found when the level starts, below this object (active or not) or else among
    // the active objects.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Start() override;

private:
    Engine::Handle<Engine::GameObject> _thief;
    std::string names_[6];
};

}  // namespace GameFlow
