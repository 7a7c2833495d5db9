// The prize picture cache against a loopback HTTPS service: one download per address, the
// cached file served in a later run without the network, damaged and oversized pictures, and a
// failed download that leaves nothing behind.

#include <fstream>

#include "commerce/PrizeFixture.h"
#include "platform/image/Image.h"

namespace
{
using QuorvaneLumettaSDK::LumettaTextureCache;
using QuorvaneLumettaSDK::Picture;

class LumettaTextureCacheTest : public TestSupport::PrizeFixture
{
protected:
    std::string PictureUrl(const std::string& name)
    {
        return Client::serviceOverride->productionEndpoint +
               "/prize_distribution/holdout/pictures/" + name;
    }
    std::filesystem::path FileOf(const std::string& url)
    {
        return LumettaTextureCache::Folder() / LumettaTextureCache::FileName(url);
    }
    struct Answer
    {
        int calls = 0;
        Picture picture;
    };
    LumettaTextureCache::OnTextureLoaded Into(Answer& a)
    {
        return [&a](const std::string&, const Picture& p)
        {
            ++a.calls;
            a.picture = p;
        };
    }
    const Picture fallback_ =
        std::make_shared<const Image::Rgba>(Image::Rgba{1, 1, std::vector<std::uint8_t>(4, 7)});
};

TEST_F(LumettaTextureCacheTest, TwoLoadsInOneFrameDownloadOnceAndTheNextRunReadsTheFile)
{
    const std::string url = PictureUrl("box.png");
    {
        Client& client = MakeClient();
        Answer first, second;
        client.textureCache()->LoadTexture(url, nullptr, Into(first));
        client.textureCache()->LoadTexture(url, nullptr, Into(second));
        ASSERT_TRUE(Settle([&] { return first.calls > 0; }));
        Engine::World::Step();
        ASSERT_TRUE(first.picture);
        EXPECT_EQ(first.picture->width, 64u);
        EXPECT_EQ(second.calls, 0);  // the second caller is never called back
        EXPECT_EQ(CountTarget("box.png"), 1u);
        EXPECT_TRUE(std::filesystem::exists(FileOf(url)));
    }
    // A later run of the program: a new world and client, the same cache folder.
    Engine::World::Reset();
    Client& again = MakeClient();
    Answer cached;
    again.textureCache()->LoadTexture(url, nullptr, Into(cached));
    EXPECT_EQ(cached.calls, 1);  // at once, from the file
    ASSERT_TRUE(cached.picture);
    EXPECT_EQ(cached.picture->height, 64u);
    EXPECT_EQ(CountTarget("box.png"), 1u);
}

TEST_F(LumettaTextureCacheTest, ADamagedCacheFileIsDroppedAndFetchedAgain)
{
    const std::string url = PictureUrl("promo.png");
    Client& client = MakeClient();
    std::filesystem::create_directories(LumettaTextureCache::Folder());
    std::ofstream(FileOf(url), std::ios::binary) << "\x89PNG broken";
    Answer answer;
    client.textureCache()->LoadTexture(url, fallback_, Into(answer));
    ASSERT_TRUE(Settle([&] { return answer.calls > 0; }));
    ASSERT_TRUE(answer.picture);
    EXPECT_EQ(answer.picture->width, 64u);
    EXPECT_EQ(CountTarget("promo.png"), 1u);
    EXPECT_TRUE(console.Contains(Engine::LogLevel::Warning, "dropped the damaged picture"));
    // The file now holds the picture again.
    Answer cached;
    client.textureCache()->LoadTexture(url, fallback_, Into(cached));
    ASSERT_TRUE(cached.picture);
    EXPECT_EQ(cached.picture->width, 64u);
}

TEST_F(LumettaTextureCacheTest, RefusedPicturesGiveTheDefaultAndLeaveNoFile)
{
    Image::Rgba huge;
    huge.width = 4096;
    huge.height = 1;
    huge.pixels.assign(4096 * 4, 255);
    const auto hugePng = Image::EncodePng(huge);
    ASSERT_TRUE(hugePng);
    const std::string hugeBody(hugePng->begin(), hugePng->end());
    const struct
    {
        const char* name;
        Net::HttpResponse reply;
    } cases[] = {
        {"missing.png", {404, "text/plain", "no"}},
        {"text.png", {200, "image/png", "not a picture"}},
        {"wide.png", {200, "image/png", hugeBody}},
    };
    Client& client = MakeClient();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        handler_ = [&](const Net::HttpRequest&) { return c.reply; };
        const std::string url = PictureUrl(c.name);
        for (int attempt = 1; attempt <= 2; ++attempt)
        {
            Answer answer;
            client.textureCache()->LoadTexture(url, fallback_, Into(answer));
            ASSERT_TRUE(Settle([&] { return answer.calls > 0; }));
            EXPECT_EQ(answer.picture, fallback_);
            EXPECT_FALSE(std::filesystem::exists(FileOf(url)));
            // Nothing was kept, so the next load asks the network again.
            EXPECT_EQ(CountTarget(c.name), static_cast<std::size_t>(attempt));
            Engine::World::Step();
        }
    }
}

TEST_F(LumettaTextureCacheTest, AddressHashesAreStableAndDistinct)
{
    EXPECT_EQ(LumettaTextureCache::FileName("https://a.example/x.png"),
              LumettaTextureCache::FileName("https://a.example/x.png"));
    EXPECT_NE(LumettaTextureCache::FileName("https://a.example/x.png"),
              LumettaTextureCache::FileName("https://a.example/y.png"));
    // FNV-1a of the empty text, as a signed 32-bit number.
    EXPECT_EQ(LumettaTextureCache::FileName(""), "-2128831035");
}

}  // namespace
