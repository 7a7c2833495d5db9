#pragma once
// Built-in content. Text resources are read by name from the assets folder; names come partly
// from server-tunable table cells, so a name that tries to leave the folder loads nothing.
// Templates are registered by name and built once; asynchronous loads by address complete
// on the main thread on a later frame.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/AsyncOperation.h"
#include "platform/engine/Object.h"

namespace Engine
{
class GameObject;

// A text (or raw bytes) asset.
class TextAsset final : public Object
{
public:
    TextAsset(std::string name, std::string text) : name_(std::move(name)), text_(std::move(text))
    {
    }
    const std::string& name() const override { return name_; }
    const std::string& text() const { return text_; }

private:
    std::string name_;
    std::string text_;
};

// The result of an asynchronous load: the asset, or null after a failed load.
class AssetRequest final : public AsyncOperation
{
public:
    Object* asset() const;
    void SetAsset(Object* asset);

private:
    Object* asset_ = nullptr;
    std::uint32_t slot_ = 0;
    std::uint32_t generation_ = 0;
};
using AssetRequestPtr = std::shared_ptr<AssetRequest>;

class Resources
{
public:
    // Largest text resource read (bigger files are refused, logged).
    static constexpr std::size_t kMaxTextBytes = 16u << 20;

    // The text of AssetsFolder()/name ("tables/currencies.csv"), or nothing when it does not
    // exist. An unsafe name (empty, absolute, "..", ".", empty segments, backslashes) loads
    // nothing and logs an "[ERROR]" line.
    static std::optional<std::string> LoadText(std::string_view name);
    static bool IsSafeName(std::string_view name);

    // Template builders: `Load(name)` builds the template on first use (a GameObject made with
    // GameObject::CreateTemplate and filled by the builder) and returns the same one after.
    using TemplateBuilder = std::function<void(GameObject& templateObject)>;
    static void RegisterTemplate(std::string name, TemplateBuilder builder);
    // The named template, or null (no log) when none is registered.
    static GameObject* Load(std::string_view name);
    // A template described by an asset file in the scene format whose one top-level object
    // is the template: its components and children. False (logged) when the file is missing,
    // unsafe, malformed or holds other than one object. `finish`, when given, runs on each
    // build after the file's content is in place.
    static bool RegisterTemplateFile(std::string name, std::string_view file,
                                     TemplateBuilder finish = {});

    // Addressable assets. A loader makes the asset of its address (keeping it with Keep, or
    // as a template); unregistered addresses fall back to a registered template of that name,
    // then to the text resource of that name. Failed loads give a null asset.
    using AssetLoader = std::function<Object*(const std::string& address)>;
    static void RegisterAddress(std::string address, AssetLoader loader);
    static AssetRequestPtr LoadAssetAsync(std::string address);
    // Takes ownership of an asset until the world is reset.
    static Object* Keep(std::unique_ptr<Object> asset);

    // Releases assets nothing refers to; headless there is nothing to release, so it only
    // completes on a later frame.
    static AsyncOperationPtr UnloadUnusedAssets();
};

}  // namespace Engine
