#pragma once
// The component types of the level scenes' camera, look, shadows and tool corner, of the level
// asset set's traces, hit effect and health bars and of the in-run interface's damage labels,
// for tests that load a built-in level or the in-run interface (the program registers them
// with the rest of its types).

#include "effects/BlobShadow.h"
#include "effects/CameraEffects.h"
#include "effects/DamagePopups.h"
#include "effects/GlobalShaderController.h"
#include "effects/HitVFX.h"
#include "effects/RoundTracerEffect.h"
#include "effects/ScreenFader.h"
#include "effects/SmallEffects.h"
#include "effects/SpotEffects.h"
#include "gadgets/GadgetComponents.h"
#include "hud/HealthBars.h"
#include "hud/ToolPresentationStage.h"

namespace TestSupport
{
inline void RegisterLevelSceneTypes()
{
    ScreenFader::Connect();
    GlobalShaderController::Connect();
    ToolPresentationStage::Connect();
    DamagePopups::Connect();
    BlobShadow::Connect();
    Effects::RegisterTracerTypes();
    Effects::RegisterHitEffectTypes();
    FE::RegisterHealthBarTypes();
    Effects::RegisterSpotEffectTypes();
    Effects::RegisterCameraEffectTypes();
    Effects::RegisterSmallEffectTypes();
    Gadgets::RegisterLevelSceneTypes();
}
}  // namespace TestSupport
