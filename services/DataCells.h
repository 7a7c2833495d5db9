#pragma once
// The cells of one dataset section by key, in key order, side by side in one vector. A full
// sync brings tens of thousands of cells in the server's (sorted) key order, so they are
// appended without a search and freed with one block per section; a map node per cell cost
// more than the rest of the merge. Inserting or erasing moves the cells after it: a cell
// reference lasts until the section's next insertion or removal.

#include <algorithm>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "services/DataValue.h"

namespace Kv4
{
class DataCells
{
public:
    using value_type = std::pair<std::string, DataValue>;
    using iterator = std::vector<value_type>::iterator;
    using const_iterator = std::vector<value_type>::const_iterator;

    iterator begin() { return cells_.begin(); }
    iterator end() { return cells_.end(); }
    const_iterator begin() const { return cells_.begin(); }
    const_iterator end() const { return cells_.end(); }
    std::size_t size() const { return cells_.size(); }
    bool empty() const { return cells_.empty(); }
    void clear() { cells_.clear(); }
    void reserve(std::size_t n) { cells_.reserve(n); }
    value_type& back() { return cells_.back(); }
    value_type& operator[](std::size_t k) { return cells_[k]; }

    // The first cell whose key is not less than `key`.
    iterator lower_bound(std::string_view key)
    {
        return std::lower_bound(cells_.begin(), cells_.end(), key, KeyLess);
    }
    const_iterator lower_bound(std::string_view key) const
    {
        return std::lower_bound(cells_.begin(), cells_.end(), key, KeyLess);
    }
    iterator find(std::string_view key)
    {
        auto it = lower_bound(key);
        return it != end() && Same(it->first, key) ? it : end();
    }
    const_iterator find(std::string_view key) const
    {
        auto it = lower_bound(key);
        return it != end() && Same(it->first, key) ? it : end();
    }
    // A new empty cell of `owner` before `at`, which must be the key's place in the order.
    iterator emplace_hint(const_iterator at, std::string_view key, DataSection* owner)
    {
        if (at == cells_.end())
        {
            cells_.emplace_back(std::piecewise_construct, std::forward_as_tuple(key),
                                std::forward_as_tuple(owner));
            return cells_.end() - 1;
        }
        return cells_.emplace(at, std::piecewise_construct, std::forward_as_tuple(key),
                              std::forward_as_tuple(owner));
    }
    iterator erase(const_iterator at) { return cells_.erase(at); }

    // Key order and equality. Keys are a few bytes long, and a merge compares every key of a
    // reply with its neighbour, so they are compared here rather than by a call per pair.
    static bool Before(std::string_view a, std::string_view b)
    {
        const std::size_t n = std::min(a.size(), b.size());
        for (std::size_t k = 0; k < n; ++k)
        {
            if (a[k] != b[k])
            {
                return static_cast<unsigned char>(a[k]) < static_cast<unsigned char>(b[k]);
            }
        }
        return a.size() < b.size();
    }
    static bool Same(std::string_view a, std::string_view b)
    {
        if (a.size() != b.size())
        {
            return false;
        }
        for (std::size_t k = 0; k < a.size(); ++k)
        {
            if (a[k] != b[k])
            {
                return false;
            }
        }
        return true;
    }

private:
    static bool KeyLess(const value_type& cell, std::string_view key) { return Before(cell.first, key); }

    std::vector<value_type> cells_;
};

}  // namespace Kv4
