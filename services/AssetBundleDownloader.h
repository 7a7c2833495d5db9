#pragma once
// Fetches content bundles from a content host through the engine's bundle cache and hands the
// first asset of the wanted type to a callback. One platform manifest, shared by every
// downloader of the process, tells each bundle's current hash; per-bundle hashes and versions
// kept in the preference store make a bundle be fetched again only when its hash changed. A
// failed download is tried up to three times, waiting for connectivity after a network error.
// The routines run on the scene component AssetBundleDownloaderService. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/bundles/BundleCache.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"

namespace Kv4
{
// Receiver of content-bundle events (the analytics reporter installs its own).
class IAssetBundleAnalytics
{
public:
    virtual ~IAssetBundleAnalytics() = default;
    virtual void OnBundleStartDownload(const std::string& bundleId) = 0;
    virtual void OnBundleRequested(const std::string& bundleId) = 0;
    // `error` is empty on success.
    virtual void OnBundleEndDownload(const std::string& bundleId,
                                     const std::optional<std::string>& error,
                                     std::uint64_t bytesSent, std::int64_t durationMs) = 0;
};

class NullAssetBundleAnalytics final : public IAssetBundleAnalytics
{
public:
    void OnBundleStartDownload(const std::string&) override {}
    void OnBundleRequested(const std::string&) override {}
    void OnBundleEndDownload(const std::string&, const std::optional<std::string>&, std::uint64_t,
                             std::int64_t) override
    {
    }
};

// Runs the downloaders' routines; the last one enabled is the instance.
class AssetBundleDownloaderService : public Engine::Component
{
public:
    static AssetBundleDownloaderService* Instance();

protected:
    void OnEnable() override;
};

class AssetBundleDownloader
{
public:
    template <class T>
    using AssetBundleCallback =
        std::function<void(std::shared_ptr<T> asset, const std::string& id)>;

    static constexpr std::string_view localFilesystemPath = "file://{0}/";
    static constexpr std::string_view assetBundleExtension = ".assetbundle";
    static constexpr int maxRetries = 3;
    static constexpr std::string_view urlFormat = "{0}AssetBundles/{1}/{2}/{3}{4}";
    static constexpr std::string_view urlFormatLocal = "{0}AssetBundles/{1}/{2}{3}";
    static constexpr std::string_view lastManifestKey =
        "KT.AssetBundleDownloader.LastManifestVersion";
    static constexpr std::string_view lastHashPrefix = "KT.AssetBundleDownloader.lastHash.";
    static constexpr std::string_view lastVersionPrefix = "KT.AssetBundleDownloader.lastVersion.";

    // The platform's manifest once downloaded; null until then and after a failed download.
    static inline std::shared_ptr<Bundles::Manifest> platformBundleManifest;

    // `hostURL` ends with "/"; an empty one, or `isLocal`, reads from the application's data
    // folder. Starts the manifest download while no manifest is known.
    AssetBundleDownloader(std::string hostURL, bool isLocal);

    // Calls `callback` with the bundle's first asset of type T, or null after the last failed
    // attempt. Bundle ids are relative names of letters, digits, ".", "_", "-" and "/".
    template <class T>
    void DownloadOrGetSingleAssetFromCache(std::string id, AssetBundleCallback<T> callback,
                                           bool isManifest)
    {
        Start(
            std::move(id), isManifest,
            [callback](Bundles::Bundle& bundle, const std::string& id)
            {
                auto assets = bundle.LoadAllAssets<T>();
                if (assets.empty())
                {
                    return false;
                }
                callback(assets.front(), id);
                return true;
            },
            [callback](const std::string& id) { callback(nullptr, id); });
    }

    static void OnManifestReady(std::shared_ptr<Bundles::Manifest> manifest, const std::string& id);

    static std::uint32_t LastManifestVersion();
    static void SetLastManifestVersion(std::uint32_t version);
    static Bundles::Hash128 GetLastHash(std::string_view id);
    static void SetLastHash(std::string_view id, const Bundles::Hash128& hash);
    static Bundles::Hash128 GetLastVersion(std::string_view id);
    static void SetLastVersion(std::string_view id, const Bundles::Hash128& version);

    void DumpManifest() const;

    // Where content-bundle events go; null restores the handler that ignores them.
    static void SetAnalyticsHandler(IAssetBundleAnalytics* handler);
    static IAssetBundleAnalytics& analyticsHandler();

    const std::string& hostURL() const { return state_->hostURL; }
    bool isLocal() const { return state_->isLocal; }
    AssetBundleDownloaderService* assetBundleService() const { return service_.get(); }

    struct State
    {
        std::string hostURL;
        bool isLocal = false;
        std::set<std::string> currentDownloads;
    };
    using Deliver = std::function<bool(Bundles::Bundle& bundle, const std::string& id)>;
    using Fail = std::function<void(const std::string& id)>;

private:
    void Start(std::string id, bool isManifest, Deliver deliver, Fail fail);

    std::shared_ptr<State> state_ = std::make_shared<State>();
    Engine::Handle<AssetBundleDownloaderService> service_;
};

}  // namespace Kv4
