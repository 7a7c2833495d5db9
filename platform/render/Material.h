#pragma once
// Shader property ids, the global shader values, materials and per-renderer property blocks.
// Headless nothing is drawn: every value the game sets is kept so tests and tools read it back.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

namespace Render
{
class Texture;

// Values by shader property id: floats, colours and vectors (a colour is an RGBA vector).
class PropertySheet
{
public:
    void SetFloat(int id, float value) { Set(id, glm::vec4(value, 0, 0, 0)); }
    void SetColor(int id, glm::vec4 color) { Set(id, color); }
    void SetVector(int id, glm::vec4 vector) { Set(id, vector); }
    // 0 (or a zero vector) when the value was never set.
    float GetFloat(int id) const { return Get(id).x; }
    glm::vec4 GetColor(int id) const { return Get(id); }
    glm::vec4 GetVector(int id) const { return Get(id); }
    bool Has(int id) const;
    bool empty() const { return values_.empty(); }
    void Clear() { values_.clear(); }

private:
    void Set(int id, glm::vec4 value);
    glm::vec4 Get(int id) const;
    std::vector<std::pair<int, glm::vec4>> values_;
};

class Shader
{
public:
    // The id of a property name, the same for the whole run.
    static int PropertyToID(std::string_view name);

    // Global values every material sees; they start empty with each world.
    static void SetGlobalFloat(int id, float value);
    static void SetGlobalFloat(std::string_view name, float value);
    static void SetGlobalColor(int id, glm::vec4 color);
    static void SetGlobalColor(std::string_view name, glm::vec4 color);
    static void SetGlobalVector(int id, glm::vec4 vector);
    static void SetGlobalVector(std::string_view name, glm::vec4 vector);
    static float GetGlobalFloat(int id);
    static float GetGlobalFloat(std::string_view name);
    static glm::vec4 GetGlobalColor(int id);
    static glm::vec4 GetGlobalColor(std::string_view name);
    static glm::vec4 GetGlobalVector(int id);
    static glm::vec4 GetGlobalVector(std::string_view name);
};

// A shader with its values and enabled keywords (its variant).
class Material
{
public:
    Material(std::string name, std::string shader)
        : name_(std::move(name)), shader_(std::move(shader))
    {
    }
    // A copy of another material's shader, values and keywords.
    Material(const Material& other) = default;
    Material& operator=(const Material& other) = default;

    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& shader() const { return shader_; }
    void SetShader(std::string shader) { shader_ = std::move(shader); }

    PropertySheet& values() { return values_; }
    const PropertySheet& values() const { return values_; }
    void SetFloat(std::string_view name, float value);
    void SetColor(std::string_view name, glm::vec4 color);
    float GetFloat(std::string_view name) const;
    glm::vec4 GetColor(std::string_view name) const;
    // The "_Color" value.
    glm::vec4 color() const { return GetColor("_Color"); }
    void SetColor(glm::vec4 color) { SetColor("_Color", color); }
    // The "_MainTex" texture.
    const std::shared_ptr<Texture>& mainTexture() const { return mainTexture_; }
    void SetMainTexture(std::shared_ptr<Texture> texture) { mainTexture_ = std::move(texture); }

    void EnableKeyword(std::string_view keyword);
    void DisableKeyword(std::string_view keyword);
    bool IsKeywordEnabled(std::string_view keyword) const;
    const std::vector<std::string>& shaderKeywords() const { return keywords_; }

    int renderQueue() const { return renderQueue_; }
    void SetRenderQueue(int queue) { renderQueue_ = queue; }

private:
    std::string name_;
    std::string shader_;
    PropertySheet values_;
    std::vector<std::string> keywords_;
    std::shared_ptr<Texture> mainTexture_;
    int renderQueue_ = 2000;
};
using MaterialPtr = std::shared_ptr<Material>;

// Values one renderer draws with on top of its materials, without copying them.
class MaterialPropertyBlock
{
public:
    void SetFloat(int id, float value) { values_.SetFloat(id, value); }
    void SetColor(int id, glm::vec4 color) { values_.SetColor(id, color); }
    void SetVector(int id, glm::vec4 vector) { values_.SetVector(id, vector); }
    float GetFloat(int id) const { return values_.GetFloat(id); }
    glm::vec4 GetColor(int id) const { return values_.GetColor(id); }
    glm::vec4 GetVector(int id) const { return values_.GetVector(id); }
    bool isEmpty() const { return values_.empty(); }
    void Clear() { values_.Clear(); }
    const PropertySheet& values() const { return values_; }

private:
    PropertySheet values_;
};

// An image materials sample: its name and size (headless there are no pixels).
class Texture
{
public:
    static constexpr int kMaxSize = 8192;
    // Sizes outside 1..kMaxSize are clamped (logged).
    Texture(std::string name, int width, int height);
    virtual ~Texture() = default;
    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    std::string name_;
    int width_;
    int height_;
};

// A texture the cameras and passes draw into, with its depth bits (0, 16 or 24; others are
// refused, logged, as 0).
class RenderTexture final : public Texture
{
public:
    RenderTexture(int width, int height, int depth);
    int depth() const { return depth_; }

private:
    int depth_;
};

}  // namespace Render
