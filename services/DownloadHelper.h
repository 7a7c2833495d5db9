#pragma once
// Downloads the build's expansion file: a HEAD request for the announced size, then the
// transfer into a temporary file in the background. The transfer's threads only store
// progress and completion in two slots; the per-frame step delivers them to the caller's
// callbacks on the main thread (progress at most once a frame). A finished file is moved into
// place only when the transfer succeeded and, when a size was announced, has that size; then
// the build is marked as downloaded and the application is started again.
//
// The size check is the only integrity check the file gets; a digest published with the build
// would catch a corrupted file of the right length.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/engine/Component.h"

namespace Net
{
class HttpClient;
struct HttpResult;
}  // namespace Net

namespace Kv4
{
class DownloadHelper : public Engine::Component
{
public:
    using OnDownloadProgressCallback = std::function<void(int bytes, int total, int percentage)>;
    using OnDownloadCompleteCallback = std::function<void(bool success)>;

    static constexpr std::int32_t kHeadTimeoutMs = 15000;
    // Android's intent flags for a new task and for resetting the task if needed.
    static constexpr std::int32_t kRelaunchFlags = 0x10200000;

    // One download, shared by both slots. The transfer writes the progress fields while the
    // main thread may read them; the rest is written before the record reaches diComplete.
    struct DownloadInfo
    {
        std::string url;
        std::string path;
        std::string temp;
        bool done = false;
        bool success = false;
        std::optional<std::string> error;
        bool cancelled = false;
        std::atomic<std::int32_t> received{0};
        std::atomic<std::int32_t> total{0};
        std::atomic<std::int32_t> percentage{0};
        OnDownloadProgressCallback cbProgress;
        OnDownloadCompleteCallback cbDone;
    };

    DownloadHelper();
    // A copy has the settings of the original and no transfer of its own.
    DownloadHelper(const DownloadHelper& other);
    ~DownloadHelper() override;

    // Starts downloading `url` to `path` (see the class comment). One download at a time: a
    // second one shares the two slots with the first.
    void Download(std::string url, std::string path, OnDownloadProgressCallback cbProgress,
                  OnDownloadCompleteCallback cbDone);

    // The size the server announced, 0 until one was read; kept across downloads.
    std::int32_t downloadSize() const;
    // What waits for the next frame, without taking it.
    std::shared_ptr<DownloadInfo> pendingProgress() const;
    std::shared_ptr<DownloadInfo> pendingCompletion() const;

protected:
    void Update() override;
    void OnDestroy() override;

private:
    struct Slots
    {
        std::atomic<std::shared_ptr<DownloadInfo>> diProgress;
        std::atomic<std::shared_ptr<DownloadInfo>> diComplete;
        std::atomic<std::int32_t> downloadSize{0};
    };

    static void OnHeadComplete(const std::shared_ptr<Slots>& slots, Net::HttpClient* client,
                               const std::shared_ptr<DownloadInfo>& di,
                               const Net::HttpResult& result);
    static void OnUpdateDownloadProgress(Slots& slots, const std::shared_ptr<DownloadInfo>& di,
                                         std::uint64_t received, std::uint64_t total);
    static void OnDownloadComplete(Slots& slots, const std::shared_ptr<DownloadInfo>& di,
                                   const Net::HttpResult& result);
    // Moves the file into place, marks the build and starts the application again; false
    // (logged) when the file could not be moved.
    static bool FinishDownload(const DownloadInfo& di);
    static void Relaunch();

    std::shared_ptr<Slots> slots_ = std::make_shared<Slots>();
    std::unique_ptr<Net::HttpClient> client_;
};

}  // namespace Kv4
