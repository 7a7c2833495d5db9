/*
 * Runs HEAD requests and file downloads on one worker thread through a libcurl multi handle. Head
 * and Download fill a Job and pass it to Queue, which puts it in pending_ and wakes the worker.
 * Run collects waiting jobs and cancels, drives the transfers and reports the results. mutex_
 * guards pending_, cancels_ and stop_; once a Job has been swapped out of pending_ it belongs to
 * the worker, so its libcurl callbacks use it without locking.
 */
#include "platform/net/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

#include "platform/engine/Invariant.h"

namespace Net
{
namespace
{
using Engine::Invariant::Trim;

// Clients may be built on several threads at once; the once flag lets a single call through and
// makes the others wait until it has finished.
void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool SameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y)
                      {
                          // The casts matter: tolower is undefined for negative values, which a
                          // plain char can hold for bytes above 127.
                          return std::tolower(static_cast<unsigned char>(x)) ==
                                 std::tolower(static_cast<unsigned char>(y));
                      });
}

constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
}  // namespace

const std::string* HttpResult::Header(std::string_view name) const
{
    for (const auto& [key, value] : headers)
    {
        if (SameName(key, name))
        {
            return &value;
        }
    }
    return nullptr;
}

// One request from queueing to its callback. The worker creates the curl handle and opens the file
// in Prepare, and Finish turns the outcome into the result.
struct HttpClient::Job
{
    Id id = 0;
    std::string url;
    bool head = false;
    std::filesystem::path path;
    HttpRequestOptions options;
    ProgressCallback progress;
    DoneCallback done;

    CURL* easy = nullptr;
    std::FILE* file = nullptr;
    HttpResult result;
    std::size_t headerBytes = 0;
    // OnBody stops a transfer by returning 0, which libcurl reports as the same write error
    // whatever the cause. These two flags let Finish tell a size limit from a disk failure.
    bool tooLarge = false;
    bool writeFailed = false;
    // Starts at a value no real count reaches, so that a first report of 0 bytes isn't taken for a
    // repeat.
    std::uint64_t reported = UINT64_MAX;

    // Covers jobs that never reached Finish, such as those dropped at shutdown. A handle that was
    // added to the multi handle must be removed from it before this runs.
    ~Job()
    {
        if (file != nullptr)
        {
            std::fclose(file);
        }
        if (easy != nullptr)
        {
            curl_easy_cleanup(easy);
        }
    }

    // libcurl calls this once per header line, status lines included. Returning anything but the
    // byte count aborts the transfer.
    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user)
    {
        auto* job = static_cast<Job*>(user);
        const std::size_t bytes = size * count;
        // The count isn't reset by a new status line, so the limit covers interim and final
        // responses together.
        job->headerBytes += bytes;
        if (job->headerBytes > kMaxHeaderBytes)
        {
            return 0;
        }
        const std::string_view line(data, bytes);
        if (line.starts_with("HTTP/"))
        {
            job->result.headers.clear();  // a new response (after an interim one)
            return bytes;
        }
        const auto colon = line.find(':');
        // The blank line that ends the headers has no colon and is skipped. Splitting at the first
        // colon keeps later ones, as in a value holding a time or a port.
        if (colon != std::string_view::npos)
        {
            job->result.headers.emplace_back(std::string(Trim(line.substr(0, colon))),
                                             std::string(Trim(line.substr(colon + 1))));
        }
        return bytes;
    }

    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user)
    {
        auto* job = static_cast<Job*>(user);
        const std::size_t bytes = size * count;
        long status = 0;
        curl_easy_getinfo(job->easy, CURLINFO_RESPONSE_CODE, &status);
        // Claiming the bytes as handled lets the transfer end normally, so a 404 reaches Finish as
        // an answer with its status rather than as a network error.
        if (status < 200 || status >= 300 || job->file == nullptr)
        {
            return bytes;  // an error page is not the file
        }
        // Checked before writing, so the file never exceeds maxBytes. With a limit of 100 and 90
        // bytes stored, a block of 20 is refused whole and the file stays at 90.
        if (job->result.bytesReceived + bytes > job->options.maxBytes)
        {
            job->tooLarge = true;
            return 0;
        }
        if (std::fwrite(data, 1, bytes, job->file) != bytes)
        {
            job->writeFailed = true;
            return 0;
        }
        job->result.bytesReceived += bytes;
        return bytes;
    }

    static int OnProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t)
    {
        auto* job = static_cast<Job*>(user);
        const auto now = static_cast<std::uint64_t>(dlnow);
        // libcurl calls this often, even when nothing has arrived, so repeated counts are dropped.
        // Comparing with bytesReceived also keeps error pages out: a 500-byte 404 page gives now =
        // 500 while bytesReceived stays 0.
        if (job->progress && now != job->reported && job->result.bytesReceived == now)
        {
            job->reported = now;
            job->progress(now, static_cast<std::uint64_t>(dltotal));
        }
        return 0;
    }

    // False (with the reason in the result) when the transfer cannot even start.
    bool Prepare()
    {
        easy = curl_easy_init();
        if (easy == nullptr)
        {
            result.error = "curl_easy_init failed";
            return false;
        }
        if (!head)
        {
            // Opened before the transfer starts, so an existing file is emptied even if the
            // connection then fails.
            file = std::fopen(path.c_str(), "wb");
            if (file == nullptr)
            {
                result.error = "cannot open " + path.string() + " for writing";
                return false;
            }
        }
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!options.caFile.empty())
        {
            curl_easy_setopt(easy, CURLOPT_CAINFO, options.caFile.c_str());
        }
        curl_easy_setopt(easy, CURLOPT_NOBODY, head ? 1L : 0L);
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(options.connectTimeout.count()));
        // Together these two options fail a transfer that stays below 1 byte per second for
        // stallTimeout seconds.
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME,
                         static_cast<long>(options.stallTimeout.count()));
        // Refuses early when the server announces too large a size. A body of unannounced length
        // is caught by the check in OnBody.
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(options.maxBytes));
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &OnProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, progress ? 0L : 1L);
        // Lets Run get from a finished easy handle back to its Job.
        curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
        return true;
    }

    // Closes the file and fills in the result. The order of the tests matters: a transfer stopped
    // by OnBody also has a failing rc, so the specific causes come before libcurl's general text.
    void Finish(CURLcode rc)
    {
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &result.status);
        if (file != nullptr)
        {
            // Buffered data may reach the disk only at fclose, so a full disk can show up here
            // after a transfer that otherwise succeeded.
            if (std::fclose(file) != 0 && rc == CURLE_OK)
            {
                writeFailed = true;
            }
            // Keeps the destructor from closing the file a second time.
            file = nullptr;
        }
        if (tooLarge || rc == CURLE_FILESIZE_EXCEEDED)
        {
            result.networkError = true;
            result.error = "download too large";
        }
        else if (writeFailed)
        {
            result.networkError = true;
            result.error = "cannot write " + path.string();
        }
        else if (rc != CURLE_OK)
        {
            result.networkError = true;
            result.error = curl_easy_strerror(rc);
        }
        else if (result.status < 200 || result.status >= 300)
        {
            result.error = "HTTP " + std::to_string(result.status);
        }
    }
};

HttpClient::HttpClient()
{
    GlobalInit();
    multi_ = curl_multi_init();
    if (multi_ != nullptr)
    {
        worker_ = std::thread(&HttpClient::Run, this);
    }
}

HttpClient::~HttpClient()
{
    {
        // Set before the wakeup, so the woken worker finds it. The multi handle is freed only
        // after the join, because the worker uses it until it returns.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    if (multi_ != nullptr)
    {
        curl_multi_wakeup(static_cast<CURLM*>(multi_));
        worker_.join();
        curl_multi_cleanup(static_cast<CURLM*>(multi_));
    }
}

HttpClient::Id HttpClient::Head(std::string url, HttpRequestOptions options, DoneCallback done)
{
    auto job = std::make_unique<Job>();
    job->url = std::move(url);
    job->head = true;
    job->options = std::move(options);
    job->done = std::move(done);
    return Queue(std::move(job));
}

HttpClient::Id HttpClient::Download(std::string url, std::filesystem::path file,
                                    HttpRequestOptions options, ProgressCallback progress,
                                    DoneCallback done)
{
    auto job = std::make_unique<Job>();
    job->url = std::move(url);
    job->path = std::move(file);
    job->options = std::move(options);
    job->progress = std::move(progress);
    job->done = std::move(done);
    return Queue(std::move(job));
}

// Gives the job its id and hands it to the worker. Without a multi handle there is no worker, so
// the done callback runs right here on the calling thread, before the id is returned.
HttpClient::Id HttpClient::Queue(std::unique_ptr<Job> job)
{
    const Id id = nextId_.fetch_add(1);
    job->id = id;
    if (multi_ == nullptr)
    {
        job->result.networkError = true;
        job->result.error = "curl_multi_init failed";
        if (job->done)
        {
            job->done(job->result);
        }
        return id;
    }
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(job));
    }
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
    return id;
}

// Only records the wish; the worker acts on it in its next pass. The callback may therefore still
// be to come when this returns.
void HttpClient::Cancel(Id id)
{
    {
        std::lock_guard lock(mutex_);
        cancels_.push_back(id);
    }
    if (multi_ != nullptr)
    {
        curl_multi_wakeup(static_cast<CURLM*>(multi_));
    }
}

// Each pass takes new work, applies cancels, advances the transfers, reports finished jobs and
// then sleeps. A job sits in active while its handle is in the multi handle and moves to finished
// exactly when it is taken out.
void HttpClient::Run()
{
    auto* multi = static_cast<CURLM*>(multi_);
    std::map<Id, std::unique_ptr<Job>> active;
    std::vector<std::unique_ptr<Job>> finished;
    for (;;)
    {
        std::vector<std::unique_ptr<Job>> added;
        std::vector<Id> cancels;
        {
            std::lock_guard lock(mutex_);
            if (stop_)
            {
                break;
            }
            // Swapping keeps the lock short: files are opened and callbacks run without it.
            added.swap(pending_);
            cancels.swap(cancels_);
        }
        for (auto& job : added)
        {
            if (!job->Prepare())
            {
                job->result.networkError = true;
                finished.push_back(std::move(job));
                continue;
            }
            curl_multi_add_handle(multi, job->easy);
            const Id id = job->id;
            active.emplace(id, std::move(job));
        }
        // Handled after the additions, so a request queued and cancelled before the same pass is
        // found in active. An id that isn't there, such as one already completed, is ignored.
        for (const Id id : cancels)
        {
            auto it = active.find(id);
            if (it == active.end())
            {
                continue;
            }
            curl_multi_remove_handle(multi, it->second->easy);
            // Closes the file and records any status received. The error is set afterwards because
            // Finish may have written its own, for example "HTTP 0" when no response had come.
            it->second->Finish(CURLE_OK);
            it->second->result.cancelled = true;
            it->second->result.error = "cancelled";
            finished.push_back(std::move(it->second));
            active.erase(it);
        }
        {
            int running = 0;
            curl_multi_perform(multi, &running);
            int queued = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &queued))
            {
                if (msg->msg != CURLMSG_DONE)
                {
                    continue;
                }
                Job* raw = nullptr;
                curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &raw);
                // Copied now because removing the handle invalidates the message msg points to.
                const CURLcode rc = msg->data.result;
                curl_multi_remove_handle(multi, msg->easy_handle);
                auto it = active.find(raw->id);
                it->second->Finish(rc);
                finished.push_back(std::move(it->second));
                active.erase(it);
            }
        }
        for (auto& job : finished)
        {
            if (job->done)
            {
                // mutex_ isn't held here, so a callback can call Head, Download or Cancel without
                // deadlock.
                job->done(job->result);
            }
        }
        finished.clear();
        // Sleeps until there is socket activity, a wakeup or one second has passed. A wakeup sent
        // while the worker was busy makes this return at once, so work queued from a callback
        // isn't delayed.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // Shutdown: handles leave the multi handle before active is destroyed and the Jobs free them.
    // No done callbacks are called.
    for (auto& [id, job] : active)
    {
        curl_multi_remove_handle(multi, job->easy);
    }
}

}  // namespace Net
