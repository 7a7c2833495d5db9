#pragma once
// Loads assets the build addresses by text through the engine's asynchronous loader and keeps
// what it loaded for the rest of the program. The first manager constructed serves the whole
// program (`instance()`); later ones have no cache and are not used.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/engine/Handle.h"
#include "platform/engine/Object.h"

class ResourceManager
{
public:
    using ObjectCallback = std::function<void(Engine::Object*)>;

    ResourceManager();
    ~ResourceManager();
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

    static ResourceManager* instance() { return instance_; }

    // A cached address calls back at once, before this returns. Otherwise the asset is loaded
    // and the callback runs on a later frame on the main thread, with null after a failed load
    // (or an asset that is not a T); a successful load is cached when `saveInCache` is set.
    // Overlapping loads of one address each load on their own.
    template <class T>
    void FetchAssetAsync(std::string address, std::function<void(T*)> onLoaded, bool saveInCache)
    {
        FetchObjectAsync(
            std::move(address),
            [cb = std::move(onLoaded)](Engine::Object* asset)
            {
                if (cb)
                {
                    cb(dynamic_cast<T*>(asset));
                }
            },
            saveInCache);
    }
    void FetchObjectAsync(std::string address, ObjectCallback onLoaded, bool saveInCache);

    bool HasCachedAsset(std::string_view name) const;
    // The asset of name + postfix, else of name alone, else null; never loads.
    Engine::Object* GetCachedAsset(std::string_view name, std::string_view postfix = {}) const;

private:
    using Cache = std::unordered_map<std::string, Engine::Handle<Engine::Object>>;
    Engine::Object* Cached(std::string_view name) const;

    static inline ResourceManager* instance_ = nullptr;
    std::shared_ptr<Cache> _assetCache;  // only the instance has one
};
