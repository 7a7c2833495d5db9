#pragma once
// The values of key=value texts in scene and asset files: finite numbers, integers, "true"/"false",
// and comma-separated vectors. Each returns false and leaves `out` alone on a bad text.

#include <string_view>

#include <glm/glm.hpp>

namespace Engine::PropertyText
{
bool ReadFinite(std::string_view text, float& out);
bool ReadInt(std::string_view text, int& out);
// A finite number of at least 0.
bool ReadNonNegative(std::string_view text, float& out);
bool ReadFlag(std::string_view text, bool& out);
bool ReadVector3(std::string_view text, glm::vec3& out);  // "x,y,z"
bool ReadVector4(std::string_view text, glm::vec4& out);  // "r,g,b,a"

}  // namespace Engine::PropertyText
