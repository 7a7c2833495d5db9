#pragma once
// A small set of hash codes kept in a buffer the caller owns, for "seen already" checks
// without allocation.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

struct HashCache
{
    HashCache(std::span<std::int32_t> buffer, int maxcount)
        : cache(buffer),
          maxcount(std::min(maxcount < 0 ? 0 : maxcount, static_cast<int>(buffer.size())))
    {
    }

    // False when x's hash code is among the entries already or the buffer is full.
    template <class T>
    bool Add(const T& x)
    {
        return AddHash(static_cast<std::int32_t>(std::hash<T>{}(x)));
    }

    bool AddHash(std::int32_t hash)
    {
        for (int i = 0; i < count; ++i)
        {
            if (cache[static_cast<std::size_t>(i)] == hash)
            {
                return false;
            }
        }
        if (count >= maxcount)
        {
            return false;
        }
        cache[static_cast<std::size_t>(count++)] = hash;
        return true;
    }

    std::span<std::int32_t> cache;
    int count = 0;
    int maxcount = 0;
};
