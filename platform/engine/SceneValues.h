#pragma once
// Readers of the values that scene files give component properties (key=value): finite
// numbers, true/false and x,y,z vectors. Each returns false and leaves `out` alone on text
// that is not exactly such a value.

#include <charconv>
#include <cmath>
#include <string_view>

#include <glm/glm.hpp>

namespace Engine::SceneValues
{
inline bool Float(std::string_view s, float& out)
{
    float v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v))
    {
        return false;
    }
    out = v;
    return true;
}

inline bool Int(std::string_view s, int& out)
{
    int v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size())
    {
        return false;
    }
    out = v;
    return true;
}

inline bool Bool(std::string_view s, bool& out)
{
    if (s != "true" && s != "false")
    {
        return false;
    }
    out = s == "true";
    return true;
}

inline bool Vec3(std::string_view s, glm::vec3& out)
{
    glm::vec3 v{0.0f};
    for (int i = 0; i < 3; ++i)
    {
        const std::size_t comma = s.find(',');
        if ((i < 2) != (comma != std::string_view::npos) || !Float(s.substr(0, comma), v[i]))
        {
            return false;
        }
        s = i < 2 ? s.substr(comma + 1) : std::string_view{};
    }
    out = v;
    return true;
}

}  // namespace Engine::SceneValues
