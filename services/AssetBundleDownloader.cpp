/*
 * Runs each bundle request as a coroutine on the service component, one pass per attempt. A pass
 * builds the address, waits for the manifest, the cache and any running request for the same
 * bundle, picks the version to ask the cache for, and hands the result to the caller's deliver
 * function. The manifest takes the same path but skips the waits for a manifest and for other
 * requests. The manifest and the analytics handler are shared by the whole process, hashes and
 * versions live in preferences, and the set of running downloads belongs to one downloader.
 */
#include "services/AssetBundleDownloader.h"

#include "foundation/Debug.h"
#include "foundation/TimeHelper.h"
#include "platform/engine/Format.h"
#include "platform/engine/Paths.h"
#include "platform/engine/Resources.h"
#include "platform/prefs/Prefs.h"
#include "services/DeviceHelper.h"

namespace Kv4
{
namespace
{
constexpr std::string_view kPlatform = "Android";

Engine::Handle<AssetBundleDownloaderService>& TheInstance()
{
    static Engine::Handle<AssetBundleDownloaderService> instance;
    return instance;
}

// Not owned: an installed handler must stay alive until it is replaced or reset to null.
IAssetBundleAnalytics*& Handler()
{
    static IAssetBundleAnalytics* handler = nullptr;
    return handler;
}

std::string Key(std::string_view prefix, std::string_view id)
{
    std::string key(prefix);
    key += id;
    return key;
}

// A missing or unparsable entry reads as the default hash, so a bundle never fetched before
// differs from any real hash in the manifest.
Bundles::Hash128 ReadHash(const std::string& key)
{
    return Bundles::Hash128::Parse(Prefs::GetString(key, "")).value_or(Bundles::Hash128{});
}

void WriteHash(const std::string& key, const Bundles::Hash128& hash)
{
    Prefs::SetString(key, hash.ToString());
    Prefs::Save();
}

// Ids become part of an address and of preference keys: relative names of plain characters.
bool IsSafeId(std::string_view id)
{
    for (char c : id)
    {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-' || c == '/';
        if (!plain)
        {
            return false;
        }
    }
    return Engine::Resources::IsSafeName(id);
}

// Shares ownership of the state, so a running download outlives the downloader that started it.
// Ends by co_return after a successful deliver, or after fail once the attempts are used up.
Engine::Routine StartBundleDownload(std::shared_ptr<AssetBundleDownloader::State> state,
                                    std::string id, bool isManifest,
                                    AssetBundleDownloader::Deliver deliver,
                                    AssetBundleDownloader::Fail fail)
{
    using D = AssetBundleDownloader;
    int retry = 0;
    for (;;)
    {
        // The manifest is named after the platform and has no extension, whatever id the caller
        // gave. For a bundle "maps/a" the path after the host is
        // "AssetBundles/live/Android/maps/a.assetbundle", or the same without "live/" for a local
        // source.
        std::string extension(D::assetBundleExtension);
        if (isManifest)
        {
            extension.clear();
            id = std::string(kPlatform);
        }
        const std::string url =
            state->isLocal
                ? Engine::Format(D::urlFormatLocal, state->hostURL, kPlatform, id, extension)
                : Engine::Format(D::urlFormat, state->hostURL, "live", kPlatform, id, extension);
        // Reset on every pass. It limits the request, start and success events to content the
        // cache did not already hold; failures are reported regardless.
        bool sendAnalytics = false;
        Bundles::Hash128 version = D::GetLastVersion(id);
        if (!isManifest && !Bundles::Cache::IsVersionCached(url, version))
        {
            sendAnalytics = true;
            D::analyticsHandler().OnBundleRequested(id);
        }
        // Bundles requested before the manifest has arrived wait here, because their hash can only
        // be read from it.
        while (!isManifest && !D::platformBundleManifest)
        {
            co_await Engine::NextFrame{};
        }
        while (!Bundles::Cache::ready())
        {
            co_await Engine::NextFrame{};
        }
        if (!isManifest)
        {
            // No suspension lies between the last check and the insert, so on the main thread only
            // one request per id gets through. Every way out of the attempt must erase the id
            // again, or later requests for it would wait forever.
            while (state->currentDownloads.contains(id))
            {
                co_await Engine::NextFrame{};
            }
            state->currentDownloads.insert(id);
            // A request that waited for another one of the same bundle takes the version that
            // one stored, so the cache answers it instead of fetching the bundle again.
            version = D::GetLastVersion(id);
        }
        const std::int64_t startTime = TimeHelper::now();

        std::shared_ptr<Bundles::Request> request;
        if (isManifest)
        {
            if (!Bundles::Cache::IsVersionCached(url, Bundles::Hash128{}))
            {
                sendAnalytics = true;
                D::analyticsHandler().OnBundleStartDownload(id);
            }
            // Raising the stored number for each attempt asks the cache for a version it was not
            // asked for before, so a manifest kept under an older number is not reused.
            const std::uint32_t number = D::LastManifestVersion() + 1;
            D::SetLastManifestVersion(number);
            request = Bundles::Cache::GetAssetBundle(url, number);
        }
        else
        {
            // The manifest lists bundles with their extension, while preferences are keyed by the
            // bare id.
            const Bundles::Hash128 hash =
                D::platformBundleManifest->GetAssetBundleHash(id + extension);
            // The stored version is kept while the hash is unchanged. If the stored hash is A and
            // the manifest says B, version becomes B and the cache is asked for B; if the manifest
            // still says A, the earlier version is requested and can come from the cache.
            if (D::GetLastHash(id) != hash)
            {
                version = hash;
            }
            if (sendAnalytics)
            {
                D::analyticsHandler().OnBundleStartDownload(id);
            }
            request = Bundles::Cache::GetAssetBundle(url, version);
            // Both are stored before the transfer ends, so the network error branch has to clear
            // the hash again.
            D::SetLastVersion(id, version);
            D::SetLastHash(id, hash);
        }
        request->Send();
        while (!request->isDone())
        {
            co_await Engine::NextFrame{};
        }
        const std::uint64_t bytes = request->downloadedBytes();
        const std::int64_t elapsed = TimeHelper::now() - startTime;

        if (!request->networkError())
        {
            const std::shared_ptr<Bundles::Bundle> bundle = request->bundle();
            // The deliver function returns false when the bundle has no asset of the wanted type,
            // which counts as a failed attempt just like a missing bundle.
            if (bundle && deliver(*bundle, id))
            {
                if (sendAnalytics)
                {
                    D::analyticsHandler().OnBundleEndDownload(id, std::nullopt, bytes, elapsed);
                }
                // Must come after deliver, which loads the assets out of the bundle.
                bundle->Unload(false);
                request->Dispose();
                state->currentDownloads.erase(id);
                co_return;
            }
            D::analyticsHandler().OnBundleEndDownload(
                id, bundle ? "No assets in bundle" : "Empty bundle", bytes, elapsed);
            request->Dispose();
            state->currentDownloads.erase(id);
        }
        else
        {
            D::analyticsHandler().OnBundleEndDownload(id, request->error(), bytes, elapsed);
            request->Dispose();
            state->currentDownloads.erase(id);
            // Forgetting the hash makes the next attempt, even in a later run, see a mismatch and
            // take its version from the manifest.
            D::SetLastHash(id, Bundles::Hash128{});
            Debug::Info("waiting for connection to retry the download...");
            while (!DeviceHelper::IsInternetReachable())
            {
                co_await Engine::NextFrame{};
            }
            Debug::Info("connection available; retrying...");
        }
        // With maxRetries at 3, the first two failures raise retry to 1 and 2 and loop; the third
        // makes it 3 and calls fail.
        if (++retry >= D::maxRetries)
        {
            Debug::LogErrorf("AssetBundle download failed after retries! ID:{0}", id);
            fail(id);
            co_return;
        }
    }
}
}  // namespace

// ---- service ----

AssetBundleDownloaderService* AssetBundleDownloaderService::Instance()
{
    return TheInstance().get();
}

void AssetBundleDownloaderService::OnEnable()
{
    TheInstance() = this;
}

// ---- downloader ----

AssetBundleDownloader::AssetBundleDownloader(std::string hostURL, bool isLocal)
{
    // The address must be final before the manifest download below starts, as the routine reads it
    // from the shared state.
    state_->hostURL = std::move(hostURL);
    state_->isLocal = isLocal;
    if (isLocal || state_->hostURL.empty())
    {
        state_->hostURL = Engine::Format(localFilesystemPath, Engine::AssetsFolder().string());
    }
    service_ = AssetBundleDownloaderService::Instance();
    if (!platformBundleManifest)
    {
        // The empty id is a placeholder that the routine replaces with the platform name.
        // Downloaders created before the manifest arrives each start their own manifest request.
        DownloadOrGetSingleAssetFromCache<Bundles::Manifest>(
            "",
            [](std::shared_ptr<Bundles::Manifest> m, const std::string& id)
            { OnManifestReady(std::move(m), id); },
            true);
    }
}

// Refusals call fail at once, before Start returns, so a callback must be ready to run inside the
// request itself. Manifest requests skip the id check because their id is replaced.
void AssetBundleDownloader::Start(std::string id, bool isManifest, Deliver deliver, Fail fail)
{
    if (!isManifest && !IsSafeId(id))
    {
        Debug::LogErrorf("AssetBundleDownloader: refused bundle id \"{0}\"", id);
        fail(id);
        return;
    }
    AssetBundleDownloaderService* service = service_.get();
    if (service == nullptr)
    {
        // A downloader built before any service was enabled holds no service, so the current
        // instance is looked up again for each request.
        service = AssetBundleDownloaderService::Instance();
    }
    if (service == nullptr)
    {
        Debug::LogError("AssetBundleDownloader: no downloader service to run the download");
        fail(id);
        return;
    }
    service->StartRoutine(StartBundleDownload(state_, std::move(id), isManifest, std::move(deliver),
                                              std::move(fail)));
}

void AssetBundleDownloader::OnManifestReady(std::shared_ptr<Bundles::Manifest> manifest,
                                            const std::string&)
{
    platformBundleManifest = std::move(manifest);
}

// Preferences hold a signed int, hence the casts here and in the setter. A missing entry gives 0,
// so the first manifest request uses 1.
std::uint32_t AssetBundleDownloader::LastManifestVersion()
{
    return static_cast<std::uint32_t>(Prefs::GetInt(lastManifestKey, 0));
}

void AssetBundleDownloader::SetLastManifestVersion(std::uint32_t version)
{
    Prefs::SetInt(lastManifestKey, static_cast<int>(version));
    Prefs::Save();
}

Bundles::Hash128 AssetBundleDownloader::GetLastHash(std::string_view id)
{
    return ReadHash(Key(lastHashPrefix, id));
}

void AssetBundleDownloader::SetLastHash(std::string_view id, const Bundles::Hash128& hash)
{
    WriteHash(Key(lastHashPrefix, id), hash);
}

Bundles::Hash128 AssetBundleDownloader::GetLastVersion(std::string_view id)
{
    return ReadHash(Key(lastVersionPrefix, id));
}

void AssetBundleDownloader::SetLastVersion(std::string_view id, const Bundles::Hash128& version)
{
    WriteHash(Key(lastVersionPrefix, id), version);
}

void AssetBundleDownloader::DumpManifest() const
{
    if (platformBundleManifest)
    {
        for (const std::string& name : platformBundleManifest->GetAllAssetBundles())
        {
            (void)name;
        }
    }
}

void AssetBundleDownloader::SetAnalyticsHandler(IAssetBundleAnalytics* handler)
{
    Handler() = handler;
}

// Falls back to a shared handler that does nothing, so callers need no null check.
IAssetBundleAnalytics& AssetBundleDownloader::analyticsHandler()
{
    static NullAssetBundleAnalytics none;
    return Handler() != nullptr ? *Handler() : none;
}

}  // namespace Kv4
