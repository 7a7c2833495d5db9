#pragma once
// The prize pictures, each downloaded once and kept as a PNG file in the temporary cache folder
// ("Lumetta/<hash of the address>"), read from there afterwards. A file is size-checked before it
// is read and its picture before any pixel memory is taken; a damaged file is dropped and the
// picture fetched again.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "commerce/LumettaConnect.h"

namespace QuorvaneLumettaSDK
{
class LumettaConnectBase;

class LumettaTextureCache
{
public:
    static constexpr std::size_t kMaxPictureBytes = 4u << 20;
    using OnTextureLoaded = std::function<void(const std::string& url, const Picture& picture)>;

    // Downloads run as routines of the owner.
    explicit LumettaTextureCache(LumettaConnectBase& owner);

    // From the cache at once; after a download; or never, when the address is already being
    // downloaded.
    void LoadTexture(const std::string& url, Picture defaultTexture, OnTextureLoaded onLoaded);
    void DeleteFromCache(const std::string& url);

    static std::filesystem::path Folder();
    // A 32-bit hash of the address, the same in every run, in decimal (may be negative).
    static std::string FileName(const std::string& url);
    bool downloading(const std::string& url) const;

private:
    Engine::Routine Download(std::string url, Picture defaultTexture, OnTextureLoaded onLoaded);

    LumettaConnectBase& owner_;
    std::map<std::string, bool> running_;  // by file name
};

}  // namespace QuorvaneLumettaSDK
