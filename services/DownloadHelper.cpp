/*
 * Carries one DownloadInfo record through a download. Download fills it and sends the HEAD
 * request, OnHeadComplete clears the way and starts the transfer, and the transfer's callbacks
 * update the record and put it into the slots. Update, on the main thread, empties the slots,
 * calls the caller back and has FinishDownload put the file in place. Failures travel the same
 * way: a step sets the record's error and stores it in diComplete, and Update turns that into
 * cbDone(false).
 */
#include "services/DownloadHelper.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <limits>

#include "data/BuildVersion.h"
#include "foundation/Debug.h"
#include "platform/device/AndroidPlugin.h"
#include "platform/engine/Format.h"
#include "platform/net/HttpClient.h"
#include "platform/prefs/Prefs.h"
#include "services/DeviceHelper.h"

namespace Kv4
{
namespace fs = std::filesystem;
namespace Plugin = Device::Plugin;

namespace
{
// Accepts the text only if all of it is a number that fits. "123abc" stops early and is refused,
// as are an empty text and "3000000000", which exceeds 2147483647.
std::optional<std::int32_t> ParseInt32(const std::string& text)
{
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
    {
        return std::nullopt;
    }
    return value;
}

// Sizes past the 32-bit range stick at 2147483647 instead of wrapping to a negative number.
std::int32_t Clamp32(std::uint64_t v)
{
    return static_cast<std::int32_t>(
        std::min<std::uint64_t>(v, std::numeric_limits<std::int32_t>::max()));
}
}  // namespace

// Constructors and destructor are defined here because the header only forward-declares
// Net::HttpClient, and the unique_ptr needs the complete type to delete it.
DownloadHelper::DownloadHelper() = default;

// slots_ and client_ are not copied, so their default initialisers apply: fresh slots and no
// client. Sharing the slots would let one component take the other's results.
DownloadHelper::DownloadHelper(const DownloadHelper& other) : Component(other)
{
    slots_->downloadSize.store(other.downloadSize());
}

DownloadHelper::~DownloadHelper() = default;

std::int32_t DownloadHelper::downloadSize() const
{
    return slots_->downloadSize.load();
}

std::shared_ptr<DownloadHelper::DownloadInfo> DownloadHelper::pendingProgress() const
{
    return slots_->diProgress.load();
}

std::shared_ptr<DownloadHelper::DownloadInfo> DownloadHelper::pendingCompletion() const
{
    return slots_->diComplete.load();
}

// ---- starting (main thread) ----

void DownloadHelper::Download(std::string url, std::string path,
                              OnDownloadProgressCallback cbProgress,
                              OnDownloadCompleteCallback cbDone)
{
    auto di = std::make_shared<DownloadInfo>();
    di->url = std::move(url);
    di->path = std::move(path);
    // The temporary file sits beside the target ("main.obb" and "main.obb.download"), so the final
    // rename stays within one directory.
    di->temp = di->path + ".download";
    di->cbProgress = std::move(cbProgress);
    di->cbDone = std::move(cbDone);
    if (!client_)
    {
        client_ = std::make_unique<Net::HttpClient>();
    }
    Net::HttpRequestOptions options;
    options.caFile = BuildVersion::caFile();
    options.timeout = std::chrono::milliseconds(kHeadTimeoutMs);
    // The HEAD answer is handled on the client's thread, so a slow server never holds a frame.
    client_->Head(di->url, options,
                  [slots = slots_, client = client_.get(), di](const Net::HttpResult& r)
                  { OnHeadComplete(slots, client, di, r); });
}

// ---- the transfer's threads ----

void DownloadHelper::OnHeadComplete(const std::shared_ptr<Slots>& slots, Net::HttpClient* client,
                                    const std::shared_ptr<DownloadInfo>& di,
                                    const Net::HttpResult& result)
{
    // Nothing on disk has been touched yet, so a failed HEAD leaves an existing file where it was.
    if (!result.ok())
    {
        di->error = result.error.empty() ? std::string("HEAD request failed") : result.error;
        slots->diComplete.store(di);
        return;
    }
    // Only a successful answer announces the file's size; an error page's length is not it.
    if (const std::string* length = result.Header("Content-Length"))
    {
        if (const auto size = ParseInt32(*length))
        {
            slots->downloadSize.store(*size);
        }
    }
    // The error code is not examined because removing a file that does not exist is the normal
    // case. From here on the previous file is gone, even if the transfer fails later.
    std::error_code ec;
    fs::create_directories(fs::path(di->path).parent_path(), ec);
    fs::remove(di->path, ec);
    fs::remove(di->temp, ec);

    // The HEAD time limit is not carried over; a large file may well need more than those 15
    // seconds.
    Net::HttpRequestOptions options;
    options.caFile = BuildVersion::caFile();
    client->Download(
        di->url, di->temp, options,
        [slots, di](std::uint64_t received, std::uint64_t total)
        { OnUpdateDownloadProgress(*slots, di, received, total); },
        [slots, di](const Net::HttpResult& r) { OnDownloadComplete(*slots, di, r); });
}

void DownloadHelper::OnUpdateDownloadProgress(Slots& slots, const std::shared_ptr<DownloadInfo>& di,
                                              std::uint64_t received, std::uint64_t total)
{
    di->received.store(Clamp32(received));
    di->total.store(Clamp32(total));
    // Computed from the full 64-bit counts, not the clamped ones. For 3000000000 of 4000000000
    // bytes it gives 75, while both clamped fields read 2147483647 and would give 100. An unknown
    // total of 0 gives 0 instead of a division by zero.
    const std::uint64_t percent =
        total > 0 ? std::min<std::uint64_t>(received * 100 / total, 100) : 0;
    di->percentage.store(static_cast<std::int32_t>(percent));
    // Stores the same record again, so several updates between two frames end in one callback with
    // the latest numbers.
    slots.diProgress.store(di);
}

void DownloadHelper::OnDownloadComplete(Slots& slots, const std::shared_ptr<DownloadInfo>& di,
                                        const Net::HttpResult& result)
{
    di->done = true;
    di->cancelled = result.cancelled;
    di->success = !result.cancelled && result.ok();
    if (!di->success)
    {
        di->error = result.error.empty() ? std::string("download failed") : result.error;
    }
    // Without a positive announced size there is nothing to compare. With 1000 announced and 990
    // on disk the error reads "incomplete download! 990 != 1000". When the size cannot be read, 0
    // is shown in place of the error value file_size returns.
    const std::int32_t announced = slots.downloadSize.load();
    if (di->success && announced > 0)
    {
        std::error_code ec;
        const std::uintmax_t length = fs::file_size(di->temp, ec);
        if (ec || length != static_cast<std::uintmax_t>(announced))
        {
            di->error = Engine::Format("incomplete download! {0} != {1}",
                                       ec ? std::uintmax_t{0} : length, announced);
            di->success = false;
        }
    }
    // Must stay last: the atomic store publishes the plain fields written above to the main
    // thread, which may take the record at once.
    slots.diComplete.store(di);
}

// ---- delivering (main thread) ----

void DownloadHelper::Update()
{
    // exchange takes the record out of its slot, so it is delivered once. Progress goes first, so
    // a frame that finds both reports the numbers before the result.
    if (const auto di = slots_->diProgress.exchange(nullptr); di && di->cbProgress)
    {
        di->cbProgress(di->received.load(), di->total.load(), di->percentage.load());
    }
    const auto di = slots_->diComplete.exchange(nullptr);
    if (!di)
    {
        return;
    }
    // Every failing step has to set error, since neither done nor success is looked at here.
    if (di->cancelled || di->error)
    {
        Debug::Infof("DownloadHelper: {0} failed: {1}", di->url, di->error.value_or("cancelled"));
        if (di->cbDone)
        {
            di->cbDone(false);
        }
        return;
    }
    const bool placed = FinishDownload(*di);
    if (di->cbDone)
    {
        di->cbDone(placed);
    }
}

bool DownloadHelper::FinishDownload(const DownloadInfo& di)
{
    std::error_code ec;
    // The order matters: the build is marked only once the file has its final name, so
    // IsObbDownloaded does not meet a marker for a file that never arrived. The marker is saved
    // before the restart, which may end this process.
    fs::rename(di.temp, di.path, ec);
    if (ec)
    {
        Debug::LogError(Engine::Format("DownloadHelper: cannot move {0} into place: {1}", di.temp,
                                       ec.message()));
        return false;
    }
    Prefs::SetString(DeviceHelper::kObbDownloadedBuildKey, BuildVersion::version());
    Prefs::Save();
    Relaunch();
    return true;
}

// The file is in place and marked by now, so a failed restart only delays its use until the
// next start; it is logged and the download still counts as done.
void DownloadHelper::Relaunch()
{
    if (!DeviceHelper::activity())
    {
        return;
    }
    const Plugin::Result name = Plugin::Call(Plugin::kCurrentActivity, "getClassName");
    const std::string className = Plugin::AsString(name.value);
    // ClassExists is reached only when the name was read; the log shows the unknown class or the
    // plugin's error accordingly.
    if (!name.ok || !Plugin::ClassExists(className))
    {
        Debug::LogError(Engine::Format("DownloadHelper: no activity class to restart: {0}",
                                       name.ok ? className : name.error));
        return;
    }
    const Plugin::Result started =
        Plugin::Call(Plugin::kCurrentActivity, "startActivity",
                     {className, kRelaunchFlags, std::string("android.intent.action.MAIN"),
                      std::string("android.intent.category.LAUNCHER")});
    if (!started.ok)
    {
        Debug::LogError(Engine::Format("DownloadHelper: restart failed: {0}", started.error));
    }
}

void DownloadHelper::OnDestroy()
{
    // The transfer's callbacks hold their own shared pointer to the slots, so the slots outlive
    // this component for as long as a callback needs them.
    client_.reset();
}

}  // namespace Kv4
