// The core's sprites and textures: the banks that ship with the menu, the cache of sprites
// loaded from the resources by name, and textures by address through the image cache, the
// resources or the content location.

#include <memory>

#include "data/BuildVersion.h"
#include "foundation/Debug.h"
#include "frontend/Core.h"
#include "frontend/SpriteBank.h"
#include "platform/engine/Resources.h"
#include "platform/net/HttpGet.h"
#include "platform/ui/Graphic.h"
#include "services/Meta.h"

namespace FE
{
// The key "banks" rebuilds the bank list from the setting's value, and any other key goes to the
// base component. Empty pieces and names for which no bank loads are left out, so "a,,b" gives at
// most two banks. The order written here is the order in which SearchBanks looks.
bool Core::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key != "banks")
    {
        return Engine::Component::SetSceneProperty(key, value);
    }
    _banks.clear();
    while (!value.empty())
    {
        const std::size_t comma = value.find(',');
        const std::string_view name = value.substr(0, comma);
        if (!name.empty())
        {
            if (SpriteBank* bank = SpriteBank::Load(name))
            {
                _banks.emplace_back(bank);
            }
        }
        // For "a,b" the first pass takes "a" and leaves "b". The second finds no comma, takes the
        // whole rest and sets an empty view, which ends the loop.
        value = comma == std::string_view::npos ? std::string_view{} : value.substr(comma + 1);
    }
    return true;
}

void Core::PreloadSprites()
{
    for (const auto& bank : _banks)
    {
        if (bank)
        {
            bank->Initialise();
        }
    }
}

// The first bank that has the name wins, so a name present in two banks resolves to the earlier
// one. With `indexedOnly` set the search uses only what is already indexed. LoadSpriteRoutine
// passes false as its last try before the resources.
UI::Sprite* Core::SearchBanks(std::string_view name, bool indexedOnly) const
{
    for (const auto& bank : _banks)
    {
        if (!bank)
        {
            continue;
        }
        if (UI::Sprite* sprite = indexedOnly ? bank->FindIndexed(name) : bank->FindSprite(name))
        {
            return sprite;
        }
    }
    return nullptr;
}

bool Core::IsSpriteInBanks(std::string_view name) const
{
    return SearchBanks(name, true) != nullptr;
}

void Core::LoadSprite(std::string name, SpriteLoaded onLoaded)
{
    if (name.empty())
    {
        name = UnknownSpriteName;
    }
    UI::Sprite* sprite = SearchBanks(name, true);
    if (sprite == nullptr)
    {
        if (const auto it = _spriteCache.find(name); it != _spriteCache.end())
        {
            // The cache holds handles, so an entry can yield null. The request then goes on to the
            // routine, whose load overwrites the entry.
            sprite = it->second.get();
        }
    }
    if (sprite != nullptr)
    {
        if (onLoaded)
        {
            onLoaded(name, sprite);
        }
        return;
    }
    StartRoutine(LoadSpriteRoutine(std::move(name), std::move(onLoaded)));
}

// Both parameters are taken by value because the routine outlives the call that started it, and
// they must still exist after each suspension.
Engine::Routine Core::LoadSpriteRoutine(std::string name, SpriteLoaded onLoaded)
{
    for (const auto& bank : _banks)
    {
        if (bank && !bank->initialised())
        {
            // Gives one frame for each bank found without an index, not a wait until it has one.
            // The unrestricted search below covers a bank that is still not indexed.
            co_await Engine::NextFrame{};
        }
    }
    UI::Sprite* sprite = SearchBanks(name, false);
    if (sprite == nullptr && !_pendingSprites.contains(name))
    {
        // Marked before the first suspension of the load, so a second request for the same name
        // takes the waiting branch instead of loading again.
        _pendingSprites.insert(name);
        const Engine::AssetRequestPtr request = Engine::Resources::LoadAssetAsync(name);
        co_await Engine::AsyncOperationPtr(request);
        // Nothing suspends between this and the cache write, so a waiter released by the erase
        // finds the result already stored.
        _pendingSprites.erase(name);
        // An asset of another type counts as not found, just like a missing one. A failure is not
        // cached, so a later request tries the load again.
        sprite = dynamic_cast<UI::Sprite*>(request->asset());
        if (sprite != nullptr)
        {
            _spriteCache[name] = sprite;
        }
        else
        {
            Kv4::Debug::LogWarningf("No sprite {0} in the sprite banks or the resources", name);
        }
    }
    else if (sprite == nullptr)
    {
        // The reference to `name` stays valid because the parameter lives in this suspended
        // routine. If the shared load failed there is no cache entry, and this caller gets null
        // too.
        co_await Engine::WaitUntil{[this, &name] { return !_pendingSprites.contains(name); }};
        const auto it = _spriteCache.find(name);
        sprite = it != _spriteCache.end() ? it->second.get() : nullptr;
    }
    if (onLoaded)
    {
        onLoaded(name, sprite);
    }
}

void Core::DownloadTexture(std::string address, TextureLoaded onLoaded)
{
    if (const Kv4::Meta* meta = Kv4::Meta::Instance())
    {
        if (Texture cached = meta->GetFromTextureCache(address))
        {
            if (onLoaded)
            {
                onLoaded(address, std::move(cached));
            }
            return;
        }
    }
    StartRoutine(DownloadTextureRoutine(std::move(address), std::move(onLoaded)));
}

Engine::Routine Core::DownloadTextureRoutine(std::string address, TextureLoaded onLoaded)
{
    // The file name without its folders and extension names the texture among the resources.
    std::string stem = address.substr(address.find_last_of('/') + 1);
    // "icons/axe.v2.png" has become "axe.v2.png" and is cut at its first dot to "axe". Without a
    // slash, npos + 1 wraps to 0 and the whole address is used.
    stem = stem.substr(0, stem.find('.'));
    if (Engine::Resources::IsSafeName(stem))
    {
        const Engine::AssetRequestPtr request = Engine::Resources::LoadAssetAsync(stem);
        co_await Engine::AsyncOperationPtr(request);
        if (const auto* sprite = dynamic_cast<const UI::Sprite*>(request->asset());
            sprite != nullptr && sprite->texture())
        {
            if (onLoaded)
            {
                // The caller gets its own copy of the pixels, so changing it leaves the sprite's
                // texture alone. This path does not fill the image cache.
                onLoaded(address, std::make_shared<Image::Rgba>(*sprite->texture()));
            }
            co_return;
        }
    }

    Net::HttpGetOptions options;
    options.caFile = BuildVersion::caFile();
    options.maxBodyBytes = kMaxTextureBytes;
    auto get = std::make_unique<Net::HttpGet>(BuildVersion::GetCloudFrontPath(address),
                                              Net::HttpGet::Headers{}, options);
    co_await Engine::WaitUntil{[&get] { return get->done(); }};
    Texture texture;
    // Any status from 200 to 299 goes on to decoding, and everything else leaves `texture` null
    // for the callback.
    if (get->networkError() || get->status() < 200 || get->status() >= 300)
    {
        Kv4::Debug::LogWarningf("Texture {0} could not be downloaded: {1}", address,
                                get->networkError() ? get->error() : std::to_string(get->status()));
    }
    else
    {
        std::string error;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(get->body().data());
        if (std::optional<Image::Rgba> image = Image::Decode({bytes, get->body().size()}, &error))
        {
            texture = std::make_shared<Image::Rgba>(std::move(*image));
            // The instance is asked for again after the wait instead of being carried over from
            // DownloadTexture. Without one the texture is still delivered, only not cached.
            if (const Kv4::Meta* meta = Kv4::Meta::Instance())
            {
                meta->AddTextureToCache(address, texture.get(), Kv4::Meta::NeverExpireCache);
            }
        }
        else
        {
            Kv4::Debug::LogWarningf("Texture {0} is not an image: {1}", address, error);
        }
    }
    if (onLoaded)
    {
        onLoaded(address, std::move(texture));
    }
}
}  // namespace FE
