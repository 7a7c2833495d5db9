#pragma once
// The zombie templates among the built-in assets: "templates/<name>.template", one object in
// the scene format (its animator, navigation agent, ragdoll bones with bodies, joints and
// colliders, and the zombie component). Template names come from tunable table cells, so a
// name is only ever a single file name inside that folder.

#include <string_view>

namespace Engine
{
class GameObject;
}

namespace ThiefTemplates
{
inline constexpr std::string_view kFolder = "templates/";
inline constexpr std::string_view kExtension = ".template";

// The template of that name, built on first use; null (logged) for a name that is not a plain
// file name or has no file.
Engine::GameObject* Find(std::string_view name);

// The zombie's component types for templates (with its companions), its pawn classes, the
// route of its signals and the level's roster of zombies.
void RegisterThiefTypes();
}  // namespace ThiefTemplates
