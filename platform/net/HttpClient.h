#pragma once
// HTTP(S) HEAD requests and downloads to a file, run by one worker thread per client over
// libcurl's multi interface. Completion and progress callbacks run on that worker thread:
// they must only store what they get for the main thread (or start another request). TLS
// certificates and host names are verified, against a given CA file or the system's store.
// Only http and https addresses are fetched; redirects are not followed.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace Net
{
struct HttpRequestOptions
{
    std::string caFile;
    // The whole request; 0 means no limit.
    std::chrono::milliseconds timeout{0};
    std::chrono::milliseconds connectTimeout{15000};
    // A transfer that receives nothing for this long fails.
    std::chrono::seconds stallTimeout{60};
    // A longer body fails the download.
    std::uint64_t maxBytes = 0x7FFFFFFF;
};

struct HttpResult
{
    // No full answer came: no connection, TLS failure, timeout, a transfer cut short, a file
    // that could not be written. An HTTP error status is an answer.
    bool networkError = false;
    bool cancelled = false;
    long status = 0;
    std::string error;                                         // empty when the request succeeded
    std::vector<std::pair<std::string, std::string>> headers;  // of the final response
    std::uint64_t bytesReceived = 0;

    // Answered with a 2xx status, neither cut short nor cancelled.
    bool ok() const { return !networkError && !cancelled && status >= 200 && status < 300; }
    // The first header of that name, case-insensitively.
    const std::string* Header(std::string_view name) const;
};

class HttpClient
{
public:
    using Id = std::uint64_t;
    using DoneCallback = std::function<void(const HttpResult& result)>;
    // Bytes received so far and the announced total (0 when unknown).
    using ProgressCallback = std::function<void(std::uint64_t received, std::uint64_t total)>;

    HttpClient();
    // Stops every request without calling its callbacks and waits for the worker. Never from
    // inside a callback.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Any thread, callbacks included.
    Id Head(std::string url, HttpRequestOptions options, DoneCallback done);
    // Writes the body to `file` (created or emptied first); the file stays as it is when the
    // download fails. An error status writes nothing.
    Id Download(std::string url, std::filesystem::path file, HttpRequestOptions options,
                ProgressCallback progress, DoneCallback done);
    // The request ends with `cancelled` set (its callback still runs).
    void Cancel(Id id);

    struct Job;

private:
    Id Queue(std::unique_ptr<Job> job);
    void Run();

    void* multi_ = nullptr;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Job>> pending_;
    std::vector<Id> cancels_;
    bool stop_ = false;
    std::atomic<Id> nextId_{1};
    std::thread worker_;
};

}  // namespace Net
