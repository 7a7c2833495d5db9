#pragma once
// The enabled cameras and renderers of the world, and the visibility step over them.

#include "platform/engine/LiveList.h"

namespace Render
{
class Camera;
class Renderer;

Engine::LiveList<Camera>& Cameras();
Engine::LiveList<Renderer>& Renderers();

}  // namespace Render
