/*
 * Draws an index in proportion to working weights copied from the base weights, then lowers the
 * chosen one and lets all recover toward their base.
 */
#include "foundation/WeightedDecayRandom.h"

#include <algorithm>

#include "foundation/Debug.h"
#include "platform/engine/Random.h"

void WeightedDecayRandom::SetDefaultWeights(int n)
{
    weights.assign(static_cast<std::size_t>(std::max(n, 0)), 1.0f);
    _weights.clear();
    _weightSum = 0;
    initialized = false;
}

int WeightedDecayRandom::Draw()
{
    // A changed number of base weights also restarts the working copy, keeping both lists
    // index-aligned.
    if (!initialized || _weights.size() != weights.size())
    {
        _weights = weights;
        _weightSum = 0;
        for (float w : _weights)
        {
            _weightSum += w;
        }
        initialized = true;
    }
    const float u = Engine::Random::value();
    const int n = static_cast<int>(_weights.size());
    if (n == 0)
    {
        Kv4::Debug::LogError("WeightedDecayRandom: no weights to draw from");
        return 0;
    }
    int answer = 0;
    if (n > 1)
    {
        // With weights 1, 1, 1 and u = 0.5, scaled is 1.5; index 0 leaves 0.5, which falls within
        // index 1.
        float scaled = u * _weightSum;
        // The last index catches whatever the loop leaves over, including rounding.
        answer = n - 1;
        for (int i = 0; i < n - 1; ++i)
        {
            if (scaled < _weights[static_cast<std::size_t>(i)])
            {
                answer = i;
                break;
            }
            scaled -= _weights[static_cast<std::size_t>(i)];
        }
    }
    float& chosen = _weights[static_cast<std::size_t>(answer)];
    chosen = std::max(chosen - redrawPenalty, 0.0f);
    _weightSum = 0;
    for (std::size_t i = 0; i < _weights.size(); ++i)
    {
        // The chosen weight recovers too: by default 1 drops to 0.5, then rises to 0.6.
        _weights[i] = std::min(_weights[i] + restoreSpeed, weights[i]);
        _weightSum += _weights[i];
    }
    return answer;
}
