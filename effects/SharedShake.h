#pragma once
// The one shake amplitude that every listening interface element and camera moves by; the
// HUD and the stage effects raise it and the HUD lets it fall back to 0.

class SharedShake
{
public:
    SharedShake() = delete;
    static inline float amplitude = 0;
};
