#pragma once
// One HTTP(S) GET or POST run in the background and polled from the main thread. TLS
// certificates and host names are verified, against a given CA (file or PEM text) or the
// system's trust store.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Net
{
struct HttpGetOptions
{
    std::string caFile;
    // PEM certificates trusted in place of caFile when set.
    std::string caPem;
    // A longer body fails the request.
    std::size_t maxBodyBytes = 64 * 1024;
    std::chrono::milliseconds timeout{15000};
};

class HttpGet
{
public:
    using Headers = std::vector<std::pair<std::string, std::string>>;

    HttpGet(std::string url, Headers headers, HttpGetOptions options = {});
    // A POST of `body` (its Content-Type among the headers).
    HttpGet(std::string url, Headers headers, std::string body, HttpGetOptions options);
    // Waits for the request to end.
    ~HttpGet();
    HttpGet(const HttpGet&) = delete;
    HttpGet& operator=(const HttpGet&) = delete;

    bool done() const { return done_.load(std::memory_order_acquire); }
    // Read once done: no answer came (no connection, TLS failure, timeout, oversized body).
    // An HTTP error status is an answer.
    bool networkError() const { return networkError_; }
    long status() const { return status_; }
    const std::string& body() const { return body_; }
    const std::string& error() const { return error_; }

private:
    void Run(std::string url, Headers headers, std::optional<std::string> post,
             HttpGetOptions options);

    std::atomic<bool> done_{false};
    bool networkError_ = false;
    long status_ = 0;
    std::string body_;
    std::string error_;
    std::thread thread_;
};

// Whether the text is a dotted IPv4 or an IPv6 address.
bool IsIpAddressText(const std::string& text);

}  // namespace Net
