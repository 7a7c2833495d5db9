/*
 * Stores shader values by integer id, and implements the materials and textures that carry them.
 * Property names become ids through one table that lasts for the run, so the overloads by name and
 * by id reach the same entries. Global values live in one shared sheet, apart from each material's
 * own; reading a material does not fall back to a global. Texture sizes and depths out of range
 * are replaced and logged, and construction goes on.
 */
#include "platform/render/Material.h"

#include <algorithm>
#include <unordered_map>

#include "platform/engine/Console.h"
#include "platform/engine/FrameSystems.h"

namespace Render
{
namespace
{
// The first call also registers the callback that empties the sheet. Holding the result in a
// static makes that registration happen once, however often the global getters and setters come
// through here.
PropertySheet& Globals()
{
    static PropertySheet globals;
    static const int registration =
        Engine::FrameSystems::Add(Engine::FramePhase::Render, 1000, {}, [] { globals.Clear(); });
    (void)registration;
    return globals;
}
}  // namespace

// Tells a value set to zero from one never set, which Get cannot.
bool PropertySheet::Has(int id) const
{
    return std::any_of(values_.begin(), values_.end(),
                       [&](const auto& v) { return v.first == id; });
}

// Overwrites in place, so an id has at most one entry and the linear searches can stop at the
// first match.
void PropertySheet::Set(int id, glm::vec4 value)
{
    for (auto& v : values_)
    {
        if (v.first == id)
        {
            v.second = value;
            return;
        }
    }
    values_.emplace_back(id, value);
}

glm::vec4 PropertySheet::Get(int id) const
{
    for (const auto& v : values_)
    {
        if (v.first == id)
        {
            return v.second;
        }
    }
    return glm::vec4(0.0f);
}

int Shader::PropertyToID(std::string_view name)
{
    static std::unordered_map<std::string, int> ids;
    auto it = ids.find(std::string(name));
    if (it == ids.end())
    {
        // Ids count up from 1: the first name gets 1, the second 2. Nothing is erased from the
        // table, so its size plus one is always unused.
        it = ids.emplace(std::string(name), static_cast<int>(ids.size()) + 1).first;
    }
    return it->second;
}

void Shader::SetGlobalFloat(int id, float value)
{
    Globals().SetFloat(id, value);
}
void Shader::SetGlobalFloat(std::string_view name, float value)
{
    SetGlobalFloat(PropertyToID(name), value);
}
void Shader::SetGlobalColor(int id, glm::vec4 color)
{
    Globals().SetColor(id, color);
}
void Shader::SetGlobalColor(std::string_view name, glm::vec4 color)
{
    SetGlobalColor(PropertyToID(name), color);
}
void Shader::SetGlobalVector(int id, glm::vec4 vector)
{
    Globals().SetVector(id, vector);
}
void Shader::SetGlobalVector(std::string_view name, glm::vec4 vector)
{
    SetGlobalVector(PropertyToID(name), vector);
}
float Shader::GetGlobalFloat(int id)
{
    return Globals().GetFloat(id);
}
float Shader::GetGlobalFloat(std::string_view name)
{
    return GetGlobalFloat(PropertyToID(name));
}
glm::vec4 Shader::GetGlobalColor(int id)
{
    return Globals().GetColor(id);
}
glm::vec4 Shader::GetGlobalColor(std::string_view name)
{
    return GetGlobalColor(PropertyToID(name));
}
glm::vec4 Shader::GetGlobalVector(int id)
{
    return Globals().GetVector(id);
}
glm::vec4 Shader::GetGlobalVector(std::string_view name)
{
    return GetGlobalVector(PropertyToID(name));
}

void Material::SetFloat(std::string_view name, float value)
{
    values_.SetFloat(Shader::PropertyToID(name), value);
}
void Material::SetColor(std::string_view name, glm::vec4 color)
{
    values_.SetColor(Shader::PropertyToID(name), color);
}
float Material::GetFloat(std::string_view name) const
{
    return values_.GetFloat(Shader::PropertyToID(name));
}
glm::vec4 Material::GetColor(std::string_view name) const
{
    return values_.GetColor(Shader::PropertyToID(name));
}

void Material::EnableKeyword(std::string_view keyword)
{
    // Keeps the list free of duplicates, so a keyword enabled twice is listed once.
    if (!IsKeywordEnabled(keyword))
    {
        keywords_.emplace_back(keyword);
    }
}

void Material::DisableKeyword(std::string_view keyword)
{
    keywords_.erase(std::remove(keywords_.begin(), keywords_.end(), keyword), keywords_.end());
}

bool Material::IsKeywordEnabled(std::string_view keyword) const
{
    return std::find(keywords_.begin(), keywords_.end(), keyword) != keywords_.end();
}

Texture::Texture(std::string name, int width, int height)
    : name_(std::move(name)),
      width_(std::clamp(width, 1, kMaxSize)),
      height_(std::clamp(height, 1, kMaxSize))
{
    // A request for 0x9000 gives 1x8192 and one log line. The text reads name_ because the
    // parameter has already been moved from.
    if (width_ != width || height_ != height)
    {
        Engine::Console::Write(Engine::LogLevel::Error,
                               "[ERROR]Render: texture '" + name_ + "' of " +
                                   std::to_string(width) + "x" + std::to_string(height) +
                                   " is out of range; made " + std::to_string(width_) + "x" +
                                   std::to_string(height_));
    }
}

// A depth of 32 becomes 0, while the size goes through Texture's clamping.
RenderTexture::RenderTexture(int width, int height, int depth)
    : Texture("RenderTexture", width, height), depth_(depth == 16 || depth == 24 ? depth : 0)
{
    if (depth_ != depth)
    {
        Engine::Console::Write(
            Engine::LogLevel::Error,
            "[ERROR]Render: render texture depth " + std::to_string(depth) + " refused; made 0");
    }
}

}  // namespace Render
