#pragma once
// Neighbour searches over lists of scene components by world position, written into a buffer
// the caller owns.

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine/Component.h"
#include "platform/engine/Transform.h"

class ComponentAux
{
public:
    // Indices of the elements other than `to` within squared distance `sqrMag` of it, at most
    // `maxv`; -1 (nothing written) when `maxv` is smaller than the list.
    template <class T>
    static int FindNeighboursTo(std::span<int> v, int maxv, const std::vector<T*>& list,
                                const T* to, float sqrMag)
    {
        if (maxv < static_cast<int>(list.size()))
        {
            return -1;
        }
        if (to == nullptr)
        {
            return 0;
        }
        const std::size_t capacity = Capacity(v, maxv);
        const glm::vec3 centre = to->transform()->position();
        std::size_t written = 0;
        for (std::size_t i = 0; i < list.size() && written < capacity; ++i)
        {
            const T* element = list[i];
            if (element == nullptr || element == to)
            {
                continue;
            }
            const glm::vec3 d = element->transform()->position() - centre;
            if (glm::dot(d, d) <= sqrMag)
            {
                v[written++] = static_cast<int>(i);
            }
        }
        return static_cast<int>(written);
    }

    template <class T>
    static int FindNeighbours(const T* to, std::span<int> v, int maxv, const std::vector<T*>& list,
                              float sqrMag)
    {
        return FindNeighboursTo(v, maxv, list, to, sqrMag);
    }

    // Pairs i < j within squared distance `sqrMag`, each written as (i << 16) | j, at most
    // `maxv`; -1 when `maxv` is smaller than the list, 0 with fewer than two elements.
    template <class T>
    static int FindNeighbouringPairs(std::span<int> v, int maxv, const std::vector<T*>& list,
                                     float sqrMag)
    {
        if (maxv < static_cast<int>(list.size()))
        {
            return -1;
        }
        if (list.size() < 2)
        {
            return 0;
        }
        const std::size_t capacity = Capacity(v, maxv);
        std::size_t written = 0;
        for (std::size_t i = 0; i < list.size() && written < capacity; ++i)
        {
            if (list[i] == nullptr)
            {
                continue;
            }
            const glm::vec3 a = list[i]->transform()->position();
            for (std::size_t j = i + 1; j < list.size() && written < capacity; ++j)
            {
                if (list[j] == nullptr)
                {
                    continue;
                }
                const glm::vec3 d = list[j]->transform()->position() - a;
                if (glm::dot(d, d) <= sqrMag)
                {
                    v[written++] = static_cast<int>((i << 16) | j);
                }
            }
        }
        return static_cast<int>(written);
    }

private:
    // Never more than the buffer really holds.
    static std::size_t Capacity(std::span<int> v, int maxv)
    {
        return std::min(v.size(), static_cast<std::size_t>(std::max(maxv, 0)));
    }
};
