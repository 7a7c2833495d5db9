#pragma once
// The component types of the level scenes' camera, look and tool corner, for tests that load
// a built-in level (the program registers them with the rest of its types).

#include "effects/GlobalShaderController.h"
#include "effects/ScreenFader.h"
#include "hud/ToolPresentationStage.h"

namespace TestSupport
{
inline void RegisterLevelSceneTypes()
{
    ScreenFader::Connect();
    GlobalShaderController::Connect();
    ToolPresentationStage::Connect();
}
}  // namespace TestSupport
