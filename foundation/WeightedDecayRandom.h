#pragma once
// A weighted random choice whose weights sag after each pick and recover over later draws,
// so the same choice rarely comes twice in a row (sound variations, idle animations).

#include <vector>

class WeightedDecayRandom
{
public:
    // n choices of base weight 1; the current weights start afresh at the next draw.
    void SetDefaultWeights(int n);
    // A choice index; there must be at least one weight (0 is answered otherwise).
    int Draw();

    std::vector<float> weights;
    float restoreSpeed = 0.1f;
    float redrawPenalty = 0.5f;
    bool initialized = false;

    const std::vector<float>& currentWeights() const { return _weights; }
    float weightSum() const { return _weightSum; }

private:
    std::vector<float> _weights;
    float _weightSum = 0;
};
