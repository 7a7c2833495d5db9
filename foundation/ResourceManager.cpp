/*
 * Keeps one program-wide cache of loaded assets, keyed by address. A fetch answers from the cache
 * or starts a load whose completion fills the cache and then calls back; the lookups read the same
 * map and never start a load.
 */
#include "foundation/ResourceManager.h"

#include "platform/engine/Resources.h"

ResourceManager::ResourceManager()
{
    // A manager built while another holds the slot stays without a cache, even after the first is
    // destroyed.
    if (instance_ == nullptr)
    {
        instance_ = this;
        _assetCache = std::make_shared<Cache>();
        _assetCache->reserve(50);
    }
}

ResourceManager::~ResourceManager()
{
    // A destroyed instance must not be handed out; the next manager constructed takes over.
    if (instance_ == this)
    {
        instance_ = nullptr;
    }
}

Engine::Object* ResourceManager::Cached(std::string_view name) const
{
    if (!_assetCache)
    {
        return nullptr;
    }
    auto it = _assetCache->find(std::string(name));
    return it != _assetCache->end() ? it->second.get() : nullptr;
}

void ResourceManager::FetchObjectAsync(std::string address, ObjectCallback onLoaded,
                                       bool saveInCache)
{
    if (Engine::Object* cached = Cached(address))
    {
        if (onLoaded)
        {
            onLoaded(cached);
        }
        return;
    }
    Engine::AssetRequestPtr request = Engine::Resources::LoadAssetAsync(address);
    // The completion holds the cache weakly, so a manager destroyed during the load is not
    // touched; the callback still runs.
    std::weak_ptr<Cache> cache = _assetCache;
    request->OnCompleted(
        [cache, address = std::move(address), cb = std::move(onLoaded),
         saveInCache](Engine::AsyncOperation& op)
        {
            Engine::Object* asset = static_cast<Engine::AssetRequest&>(op).asset();
            // The asset is stored before the callback runs, so the callback can already find it in
            // the cache.
            if (auto live = cache.lock(); live && saveInCache && asset != nullptr)
            {
                (*live)[address] = Engine::Handle<Engine::Object>(asset);
            }
            if (cb)
            {
                cb(asset);
            }
        });
}

bool ResourceManager::HasCachedAsset(std::string_view name) const
{
    return Cached(name) != nullptr;
}

Engine::Object* ResourceManager::GetCachedAsset(std::string_view name,
                                                std::string_view postfix) const
{
    // With "icon" and "_hd" this tries "icon_hd" first and falls back to "icon".
    if (!postfix.empty())
    {
        std::string joined(name);
        joined += postfix;
        if (Engine::Object* asset = Cached(joined))
        {
            return asset;
        }
    }
    return Cached(name);
}
