// HEAD requests and file downloads against a loopback HTTP server.

#include "platform/net/HttpClient.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "support/LoopbackHttpServer.h"

namespace
{
using TestSupport::LoopbackHttpServer;
using Route = LoopbackHttpServer::Route;

// Since 7 and 26 share no factor, the letters go through all 26 before repeating: a, h, o, v, c
// and so on. Missing or shifted bytes therefore show up in a comparison, unless the shift is a
// multiple of 26.
std::string Pattern(std::size_t n)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
    {
        s[i] = static_cast<char>('a' + (i * 7) % 26);
    }
    return s;
}

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class HttpClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and the test's name keep parallel runs and neighbouring tests in separate
        // folders.
        dir_ = std::filesystem::temp_directory_path() /
               ("holdout-http-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    Net::HttpResult Head(const std::string& url)
    {
        std::promise<Net::HttpResult> p;
        client_.Head(url, {}, [&](const Net::HttpResult& r) { p.set_value(r); });
        return Wait(p);
    }

    // Writes to the same file() on each call and appends to progress_ without clearing it, so a
    // second download in one test adds to the first one's reports.
    Net::HttpResult Download(const std::string& url, Net::HttpRequestOptions options = {})
    {
        std::promise<Net::HttpResult> p;
        client_.Download(
            url, file(), std::move(options),
            [this](std::uint64_t received, std::uint64_t total)
            { progress_.emplace_back(received, total); },
            [&](const Net::HttpResult& r) { p.set_value(r); });
        return Wait(p);
    }

    // Turns the callback into a blocking call. A promise gives out its future once, so this can be
    // called once per promise. After 20 seconds it records a failure and returns a default result,
    // and the test carries on.
    static Net::HttpResult Wait(std::promise<Net::HttpResult>& p)
    {
        auto f = p.get_future();
        if (f.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
        {
            ADD_FAILURE() << "request did not end";
            return {};
        }
        return f.get();
    }

    std::filesystem::path file() const { return dir_ / "out.bin"; }

    std::filesystem::path dir_;
    LoopbackHttpServer server_;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> progress_;  // worker thread only
    // Declared last and so destroyed first, while the server and the progress list that its
    // callbacks write to still exist.
    Net::HttpClient client_;
};
}  // namespace

TEST_F(HttpClientTest, HeadAnswersTheAnnouncedLengthAndStatus)
{
    // The announced 4242 differs from the 1000 bytes of the body, so the value can only have come
    // from the header.
    server_.Set("/obb", Route::Ok(Pattern(1000)).HeadLength(4242));
    const Net::HttpResult ok = Head(server_.Url("/obb"));
    EXPECT_TRUE(ok.ok()) << ok.error;
    ASSERT_NE(ok.Header("content-length"), nullptr);
    // Looked up in another letter case than the line above: header names match regardless of case.
    EXPECT_EQ(*ok.Header("Content-Length"), "4242");
    EXPECT_EQ(server_.Count("HEAD", "/obb"), 1);

    const Net::HttpResult missing = Head(server_.Url("/nothing"));
    EXPECT_FALSE(missing.ok());
    EXPECT_FALSE(missing.networkError) << "an error status is an answer";
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.error, "HTTP 404");
}

TEST_F(HttpClientTest, DownloadWritesTheWholeBodyWithProgress)
{
    const std::string body = Pattern(3 << 20);
    server_.Set("/big", Route::Ok(body));
    const Net::HttpResult r = Download(server_.Url("/big"));
    EXPECT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.bytesReceived, body.size());
    EXPECT_EQ(ReadFile(file()), body);
    ASSERT_FALSE(progress_.empty());
    // The worker filled progress_, but the promise set in the completion callback orders those
    // writes before this read.
    EXPECT_EQ(progress_.back(), std::make_pair<std::uint64_t>(body.size(), body.size()));
    for (std::size_t i = 1; i < progress_.size(); ++i)
    {
        EXPECT_GT(progress_[i].first, progress_[i - 1].first) << "only new bytes are reported";
    }
}

TEST_F(HttpClientTest, FailedDownloadsSayWhyAndKeepNoErrorPage)
{
    struct Case
    {
        const char* name;
        LoopbackHttpServer::Route route;
        bool networkError;
        std::size_t bytesInFile;
    };
    // The dropped transfer keeps the 100000 bytes that came. The error case then downloads to the
    // same path, so its expected 0 means that neither the server's error text nor the earlier
    // bytes remain.
    const std::string body = Pattern(200000);
    const Case cases[] = {
        {"dropped half way", Route::Ok(body).DropAfter(100000), true, 100000},
        {"error status", Route::Answer(500, "server trouble"), false, 0},
    };
    for (const Case& c : cases)
    {
        server_.Set("/f", c.route);
        const Net::HttpResult r = Download(server_.Url("/f"));
        EXPECT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.networkError, c.networkError) << c.name;
        EXPECT_FALSE(r.error.empty()) << c.name;
        EXPECT_EQ(std::filesystem::file_size(file()), c.bytesInFile) << c.name;
    }
}

TEST_F(HttpClientTest, BodyLongerThanTheLimitFails)
{
    // Without an announced length the limit has to act on the bytes as they arrive, here 5000
    // against 1000.
    server_.Set("/long", Route::Ok(Pattern(5000)).NoLength());
    Net::HttpRequestOptions options;
    options.maxBytes = 1000;
    const Net::HttpResult r = Download(server_.Url("/long"), options);
    EXPECT_TRUE(r.networkError);
    EXPECT_EQ(r.error, "download too large");
}

TEST_F(HttpClientTest, NoServerIsANetworkError)
{
    // The address is taken while the server still runs, so it names a port that was in use until
    // the stop.
    const std::string url = server_.Url("/obb");
    server_.Stop();
    const Net::HttpResult head = Head(url);
    EXPECT_TRUE(head.networkError);
    EXPECT_FALSE(head.error.empty());
    const Net::HttpResult get = Download(url);
    EXPECT_TRUE(get.networkError);
}

TEST_F(HttpClientTest, OnlyHttpAddressesAreFetched)
{
    // The local file really exists, so a refusal cannot be put down to a missing source.
    std::ofstream(dir_ / "local.txt") << "secret";
    const Net::HttpResult r = Download("file://" + (dir_ / "local.txt").string());
    EXPECT_TRUE(r.networkError);
    EXPECT_EQ(std::filesystem::file_size(file()), 0u);
}

TEST_F(HttpClientTest, ARequestCanBeStartedFromACompletionCallback)
{
    server_.Set("/a", Route::Ok("first"));
    server_.Set("/b", Route::Ok("second"));
    // Fulfilled by the inner download alone, so the wait covers both requests. If the client could
    // not take a new request during a callback, the wait would time out.
    std::promise<Net::HttpResult> p;
    client_.Head(server_.Url("/a"), {},
                 [&](const Net::HttpResult&)
                 {
                     client_.Download(server_.Url("/b"), file(), {}, nullptr,
                                      [&](const Net::HttpResult& r) { p.set_value(r); });
                 });
    const Net::HttpResult r = Wait(p);
    EXPECT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(ReadFile(file()), "second");
}
