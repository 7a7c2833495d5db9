/*
 * Performs one blocking libcurl transfer on a thread of its own and keeps the answer in memory.
 * Both constructors start Run, which builds the request, collects the body through Write and
 * stores status, body and error in the object. Storing done_ comes last and publishes those
 * fields, so the owner may read them without a lock once done() is true.
 */
#include "platform/net/HttpGet.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <mutex>

namespace Net
{
namespace
{
struct Sink
{
    std::string* body;
    std::size_t limit;
    bool overflow = false;
};

// Appends a block unless the total would pass the limit. With a limit of 65536 and 60000 bytes
// held, a block of 8000 is refused whole.
std::size_t Write(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    const std::size_t bytes = size * count;
    if (sink->body->size() + bytes > sink->limit)
    {
        sink->overflow = true;
        return 0;  // makes curl fail the transfer
    }
    sink->body->append(data, bytes);
    return bytes;
}

void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}
}  // namespace

HttpGet::HttpGet(std::string url, Headers headers, HttpGetOptions options)
{
    // Comes before the thread starts, so libcurl is set up before Run makes its first handle.
    GlobalInit();
    thread_ = std::thread(&HttpGet::Run, this, std::move(url), std::move(headers), std::nullopt,
                          std::move(options));
}

HttpGet::HttpGet(std::string url, Headers headers, std::string body, HttpGetOptions options)
{
    GlobalInit();
    // Wrapping the body in an optional keeps an empty POST distinct from a GET, which passes
    // nullopt.
    thread_ = std::thread(&HttpGet::Run, this, std::move(url), std::move(headers),
                          std::optional<std::string>(std::move(body)), std::move(options));
}

// Nothing cuts the transfer short, so this can block until the request completes or its timeout
// expires.
HttpGet::~HttpGet()
{
    if (thread_.joinable())
    {
        thread_.join();
    }
}

void HttpGet::Run(std::string url, Headers headers, std::optional<std::string> post,
                  HttpGetOptions options)
{
    CURL* curl = curl_easy_init();
    if (curl == nullptr)
    {
        networkError_ = true;
        error_ = "curl_easy_init failed";
        // The release store pairs with the acquire load in done(); it must stay after the writes
        // to the result fields.
        done_.store(true, std::memory_order_release);
        return;
    }
    curl_slist* list = nullptr;
    for (const auto& [name, value] : headers)
    {
        list = curl_slist_append(list, (name + ": " + value).c_str());
    }
    Sink sink{&body_, options.maxBodyBytes};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (post)
    {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // libcurl keeps this pointer without copying, so post must outlive the transfer. The
        // explicit size lets the body contain zero bytes.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, post->data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post->size()));
    }
    curl_blob ca{};
    if (!options.caPem.empty())
    {
        ca.data = options.caPem.data();
        ca.len = options.caPem.size();
        // The PEM text isn't copied either; options lives until Run returns, well past the
        // transfer.
        ca.flags = CURL_BLOB_NOCOPY;
        curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &ca);
    }
    else if (!options.caFile.empty())
    {
        curl_easy_setopt(curl, CURLOPT_CAINFO, options.caFile.c_str());
    }
    const CURLcode rc = curl_easy_perform(curl);
    if (rc == CURLE_OK)
    {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status_);
    }
    else
    {
        networkError_ = true;
        // An overflow would otherwise appear as libcurl's general write error. Clearing the body
        // keeps a partial answer from being read as a whole one.
        error_ = sink.overflow ? "response body too large" : curl_easy_strerror(rc);
        body_.clear();
    }
    // The header list is used during the transfer, so it is freed only now.
    curl_slist_free_all(list);
    curl_easy_cleanup(curl);
    done_.store(true, std::memory_order_release);
}

bool IsIpAddressText(const std::string& text)
{
    // Sixteen bytes hold an IPv6 address; IPv4 needs four. "::1" passes, but "[::1]" and "1.2.3"
    // don't.
    unsigned char buf[16];
    return inet_pton(AF_INET, text.c_str(), buf) == 1 ||
           inet_pton(AF_INET6, text.c_str(), buf) == 1;
}

}  // namespace Net
