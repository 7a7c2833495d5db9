#pragma once
// Content bundles (packages of assets fetched from a content host) and the engine's bundle
// cache, kept as files in a folder: one subfolder per bundle address, one file per cache
// version. A request for an address under a version that is cached is answered from the file
// without a transfer; any other is fetched over HTTP(S) (or read from a file:// address) into
// the cache and then opened.
//
// A bundle file is JSON text: {"assets": [asset, ...]} where an asset is
//   {"type": "text", "name": "...", "text": "..."} or
//   {"type": "manifest", "name": "...", "bundles": {"<file name>": "<32 hex digits>", ...}}.
// Files are size- and depth-limited before parsing; damaged ones open as no bundle (logged).
// Main thread, except the transfers themselves.

#include <atomic>
#include <compare>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/Object.h"

namespace Bundles
{
struct Hash128
{
    std::uint64_t hi = 0;
    std::uint64_t lo = 0;

    // The cache version a 32-bit version number stands for.
    static Hash128 FromNumber(std::uint32_t number) { return {0, number}; }
    // Exactly 32 hexadecimal digits (either case); anything else is nothing.
    static std::optional<Hash128> Parse(std::string_view text);
    // 32 lower-case hexadecimal digits.
    std::string ToString() const;
    bool isZero() const { return hi == 0 && lo == 0; }
    auto operator<=>(const Hash128&) const = default;
};

// The platform manifest: every bundle's file name with its current hash.
class Manifest final : public Engine::Object
{
public:
    Manifest(std::string name, std::vector<std::pair<std::string, Hash128>> bundles)
        : name_(std::move(name)), bundles_(std::move(bundles))
    {
    }
    const std::string& name() const override { return name_; }
    // The zero hash for a name the manifest does not list.
    Hash128 GetAssetBundleHash(std::string_view fileName) const;
    std::vector<std::string> GetAllAssetBundles() const;

private:
    std::string name_;
    std::vector<std::pair<std::string, Hash128>> bundles_;
};

class Bundle
{
public:
    explicit Bundle(std::vector<std::shared_ptr<Engine::Object>> assets)
        : assets_(std::move(assets))
    {
    }

    template <class T>
    std::vector<std::shared_ptr<T>> LoadAllAssets() const
    {
        std::vector<std::shared_ptr<T>> out;
        for (const auto& a : assets_)
        {
            if (auto t = std::dynamic_pointer_cast<T>(a))
            {
                out.push_back(std::move(t));
            }
        }
        return out;
    }
    std::size_t assetCount() const { return assets_.size(); }
    // Drops the bundle's hold on its assets; those already taken live on with their holders
    // (the headless engine has nothing else to release, so the flag changes nothing).
    void Unload(bool unloadAllLoadedObjects);

    // Opens a bundle file's text; null (with the reason) when it is not a valid bundle.
    static std::shared_ptr<Bundle> Open(std::string_view text, std::string* error = nullptr);

private:
    std::vector<std::shared_ptr<Engine::Object>> assets_;
};

// One bundle request: made by the cache, started with Send, polled until done.
class Request
{
public:
    ~Request();
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    void Send();
    bool isDone() const;
    // No answer came (no connection, a transfer cut short); an error status is an answer.
    bool networkError() const;
    const std::string& error() const;
    std::uint64_t downloadedBytes() const;
    // The bundle of a finished request, opened once; null when the answer was not one.
    std::shared_ptr<Bundle> bundle();
    // Stops a transfer still running and lets go of the bundle.
    void Dispose();

    struct State;

private:
    friend class Cache;
    explicit Request(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

class Cache
{
public:
    static constexpr std::uint64_t kMaxBundleBytes = 64u << 20;

    // The cache folder exists (or could be made).
    static bool ready();
    static bool IsVersionCached(std::string_view url, const Hash128& version);
    // A request for the bundle at `url` under the version (no checksum check).
    static std::shared_ptr<Request> GetAssetBundle(std::string url, const Hash128& version);
    static std::shared_ptr<Request> GetAssetBundle(std::string url, std::uint32_t version);

    // The cache folder: "bundle-cache" in the user's data folder unless set (empty restores it).
    static std::filesystem::path folder();
    static void SetFolder(std::filesystem::path folder);
    // CA bundle for verifying content hosts; empty uses the system's trust store.
    static void SetCaFile(std::string caFile);
};

}  // namespace Bundles
