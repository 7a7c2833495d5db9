#pragma once
// Smooth two-dimensional gradient noise for wobbles and flickers: the same value for the same
// point in every run, changing gently between nearby points.

namespace Engine
{
// From 0 to 1; 0.5 at every whole-numbered point. Repeats every 256 units on each axis.
float PerlinNoise(float x, float y);
}  // namespace Engine
