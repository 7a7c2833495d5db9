#pragma once
// The component types of the level scenes' camera, look and tool corner and of the in-run
// interface's damage labels, for tests that load a built-in level or the in-run interface (the
// program registers them with the rest of its types).

#include "effects/DamagePopups.h"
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
    DamagePopups::Connect();
}
}  // namespace TestSupport
