#pragma once
// Tweens of interface elements: group and graphic fades, colours, fill amounts, anchored
// positions and scroll positions. Each takes the element as its target, so it dies quietly
// with it.

#include "platform/tween/Tweener.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ScrollRect.h"

namespace UI
{
Tween::Tweener<float>& DoFade(CanvasGroup& group, float alpha, float duration);
Tween::Tweener<float>& DoFade(Graphic& graphic, float alpha, float duration);
Tween::Tweener<glm::vec4>& DoColor(Graphic& graphic, Color color, float duration);
Tween::Tweener<float>& DoFillAmount(Image& image, float amount, float duration);
Tween::Tweener<glm::vec2>& DoAnchorPos(RectTransform& rect, glm::vec2 position, float duration);
Tween::Tweener<glm::vec2>& DoSizeDelta(RectTransform& rect, glm::vec2 size, float duration);
Tween::Tweener<glm::vec2>& DoNormalizedPos(ScrollRect& scroll, glm::vec2 position, float duration);
Tween::Tweener<float>& DoVerticalNormalizedPos(ScrollRect& scroll, float position, float duration);

}  // namespace UI
