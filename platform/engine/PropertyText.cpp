/*
 * The numeric and vector readers parse into a local and assign it only after the checks pass,
 * which is how a failed read leaves the caller's value untouched. The vector readers build on
 * ReadFinite, so one bad or infinite component rejects the whole vector.
 */
#include "platform/engine/PropertyText.h"

#include <cmath>

#include "platform/engine/Invariant.h"

namespace Engine::PropertyText
{
namespace
{
template <int N, class V>
bool ReadComponents(std::string_view text, V& out)
{
    const auto parts = Invariant::Split(text, ',');
    // The count must match exactly: with N = 3, both "1,2" and "1,2,3,4" fail.
    if (parts.size() != N)
    {
        return false;
    }
    V v(0.0f);
    for (int i = 0; i < N; ++i)
    {
        if (!ReadFinite(parts[static_cast<std::size_t>(i)], v[i]))
        {
            return false;
        }
    }
    out = v;
    return true;
}
}  // namespace

bool ReadFinite(std::string_view text, float& out)
{
    float v = 0;
    if (!Invariant::TryParseFloat(text, v) || !std::isfinite(v))
    {
        return false;
    }
    out = v;
    return true;
}

bool ReadInt(std::string_view text, int& out)
{
    std::int32_t v = 0;
    if (!Invariant::TryParseInt32(text, v))
    {
        return false;
    }
    out = v;
    return true;
}

bool ReadNonNegative(std::string_view text, float& out)
{
    float v = 0;
    // ReadFinite has already refused NaN, which the test v < 0 would let through.
    if (!ReadFinite(text, v) || v < 0)
    {
        return false;
    }
    out = v;
    return true;
}

bool ReadFlag(std::string_view text, bool& out)
{
    // The match is exact, so "True" and "1" are refused.
    if (text != "true" && text != "false")
    {
        return false;
    }
    out = text == "true";
    return true;
}

bool ReadVector3(std::string_view text, glm::vec3& out)
{
    return ReadComponents<3>(text, out);
}

bool ReadVector4(std::string_view text, glm::vec4& out)
{
    return ReadComponents<4>(text, out);
}

}  // namespace Engine::PropertyText
