/*
 * Turns scene text into component handles and a flag mask into camera and effect state. Scene
 * properties store child paths by name, and Awake resolves them, so setters called before that
 * find empty handles and do nothing. The effect switches meet in one mask, from which
 * UpdateEffects derives what is enabled.
 */
#include "game/GameCamera.h"

#include <array>

#include "game/SceneChildren.h"
#include "platform/engine/GameObject.h"

namespace GameFlow
{
namespace
{
// The order is shared with names_ and the indices in Awake; change all three together.
constexpr std::array<std::string_view, 5> kPartNames = {"initialCollector", "overlayCamera",
                                                        "nightVision", "pixellate", "mainCamera"};

template <class T>
void FindPart(const Engine::Component& rig, const std::string& path, Engine::Handle<T>& part)
{
    if (path == ".")
    {
        // A handle that is already filled keeps its component.
        if (!part)
        {
            part = rig.GetComponent<T>();
        }
        return;
    }
    FindChildComponent(rig, path, part);
}
}  // namespace

bool GameCamera::SetSceneProperty(std::string_view key, std::string_view value)
{
    return SetChildName(kPartNames, names_, key, value);
}

void GameCamera::Awake()
{
    FindPart(*this, names_[0], initialCollector);
    FindPart(*this, names_[1], overlayCamera);
    FindPart(*this, names_[2], nightVision);
    FindPart(*this, names_[3], pixellate);
    FindPart(*this, names_[4], mainCamera);
}

void GameCamera::SetFieldOfView(float fov)
{
    // With a main camera present, the overlay value lasts until the next LateUpdate.
    if (screenFader != nullptr)
    {
        screenFader->SetFoV(fov);
    }
    if (overlayCamera)
    {
        overlayCamera->SetFieldOfView(fov);
    }
}

float GameCamera::GetFieldOfView() const
{
    return overlayCamera ? overlayCamera->fieldOfView() : 0.0f;
}

void GameCamera::SetNearClip(float value)
{
    if (initialCollector)
    {
        initialCollector->SetClipPlanes(value, initialCollector->farClipPlane());
    }
}

// Changes one bit of the culling mask and keeps the rest. Layer 33 gives bit 1; layer -1 gives 31.
void GameCamera::SetLayer(Render::Camera* camera, int layer, bool on)
{
    if (camera == nullptr)
    {
        return;
    }
    // Layers wrap like the bit index they stand for, negative ones included.
    const std::uint32_t bit = 1u << static_cast<std::uint32_t>(((layer % 32) + 32) % 32);
    const std::uint32_t mask = camera->cullingMask();
    camera->SetCullingMask(on ? (mask | bit) : (mask & ~bit));
}

void GameCamera::SetMask(Effect flag, bool enable)
{
    // Clearing EightBit from 5 leaves 1, night vision.
    enabledMask = enable ? (enabledMask | flag) : (enabledMask & ~static_cast<std::uint32_t>(flag));
    UpdateEffects();
}

bool GameCamera::UsingNightVision() const
{
    return nightVision && nightVision->enabled();
}

void GameCamera::UpdateEffects()
{
    if (gameObject() == nullptr || isDestroying())
    {
        return;
    }
    if (nightVision)
    {
        nightVision->SetEnabled((enabledMask & NightVision) != 0);
    }
    if (pixellate)
    {
        const bool eight = (enabledMask & EightBit) != 0;
        // The 8 look wins when both pixel flags are set: mask 6 gives a scale factor of 8.
        pixellate->SetEnabled(eight || (enabledMask & SixteenBit) != 0);
        pixellate->SetSetting("scaleFactor", eight ? 8.0f : 16.0f);
    }
    if (overlayCamera)
    {
        overlayCamera->SetEnabled(enabledMask != 0);
    }
}

void GameCamera::LateUpdate()
{
    if (overlayCamera && mainCamera)
    {
        overlayCamera->SetFieldOfView(mainCamera->fieldOfView());
    }
}

}  // namespace GameFlow
