/*
 * Picks elements by shuffling only the front of a list of positions, so no position is taken
 * twice. Equal values at different positions can still both be picked.
 */
#pragma once
// Picks of several distinct elements, drawn with the engine's shared generator.

#include <algorithm>
#include <numeric>
#include <span>
#include <vector>

#include "platform/engine/Random.h"

class RandomTools
{
public:
    // Up to `num_values` distinct elements of `values`, in draw order.
    template <class T>
    static std::vector<T> PickRandom(std::span<const T> values, int num_values)
    {
        const int n = static_cast<int>(values.size());
        const int k = std::min(n, num_values);
        std::vector<T> picked;
        if (k <= 0)
        {
            return picked;
        }
        picked.reserve(static_cast<std::size_t>(k));
        std::vector<int> index(static_cast<std::size_t>(n));
        std::iota(index.begin(), index.end(), 0);
        // Positions before i are already used. With n = 5 the first draw covers 0 to 4 and the
        // second 1 to 4; swapping keeps the undrawn positions at the back.
        for (int i = 0; i < k; ++i)
        {
            const int j = Engine::Random::Range(i, n);
            std::swap(index[static_cast<std::size_t>(i)], index[static_cast<std::size_t>(j)]);
            picked.push_back(values[static_cast<std::size_t>(index[static_cast<std::size_t>(i)])]);
        }
        return picked;
    }
    // Forwards to the span overload, which deduction would not find from a vector.
    template <class T>
    static std::vector<T> PickRandom(const std::vector<T>& values, int num_values)
    {
        return PickRandom(std::span<const T>(values), num_values);
    }
};
