// Sprites by name: from the menu's banks at once, from the resources on a later frame with one
// load for concurrent requests, none for a missing one; textures by address from the image
// cache, the resources or a download.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "data/BuildVersion.h"
#include "frontend/Core.h"
#include "frontend/SpriteBank.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Paths.h"
#include "platform/engine/World.h"
#include "platform/prefs/Prefs.h"
#include "platform/ui/Graphic.h"
#include "services/Meta.h"
#include "support/FreshWorld.h"
#include "support/LoopbackHttpServer.h"

namespace
{
// Exercises sprite and texture requests, whose answers arrive through callbacks that the fixtures
// record in vectors. A test makes requests, checks whether anything was answered before the call
// returned, then steps frames and checks the rest. Sprites sets up the front end core with one
// bank; Textures builds on it with a temporary user data folder, the service holding the image
// cache, and a loopback server in the test itself. Null in a record means the request was answered
// without an image.
struct Loaded
{
    std::string name;
    UI::Sprite* sprite;
};

class Sprites : public TestSupport::FreshWorld
{
protected:
    Sprites()
    {
        core = Engine::GameObject::Create("FrontEnd")->AddComponent<FE::Core>();
        EXPECT_TRUE(core->SetSceneProperty("banks", "MenuSprites"));
    }
    // Answers are appended in the order they arrive, which lets a test check that order and
    // whether an answer came before LoadSprite returned.
    FE::Core::SpriteLoaded Record()
    {
        return [this](const std::string& name, UI::Sprite* sprite) { loaded.push_back({name, sprite}); };
    }
    // Counts failed attempts by their console message, so it says nothing about sprites that do
    // load. The lines add up over the whole test: a second failed attempt for the same name makes
    // it 2.
    int Loads(const std::string& name) const
    {
        int n = 0;
        for (const auto& l : console.lines)
        {
            n += l.text.find("No sprite " + name) != std::string::npos ? 1 : 0;
        }
        return n;
    }

    FE::Core* core = nullptr;
    std::vector<Loaded> loaded;
};

TEST_F(Sprites, BankSpritesComeAtOnceOnceTheBanksAreIndexed)
{
    ASSERT_EQ(core->_banks.size(), 1u);
    EXPECT_FALSE(core->IsSpriteInBanks("icon_gold"));  // not indexed yet
    core->PreloadSprites();
    EXPECT_TRUE(core->IsSpriteInBanks("icon_gold"));
    EXPECT_FALSE(core->IsSpriteInBanks("chapter_docks"));

    core->LoadSprite("icon_gold", Record());
    core->LoadSprite("", Record());
    // No frame has run yet, so both answers were given inside LoadSprite.
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].sprite->size(), glm::vec2(64, 64));
    ASSERT_NE(loaded[0].sprite->texture(), nullptr);
    EXPECT_EQ(loaded[0].sprite->texture()->pixels[0], 230);
    EXPECT_EQ(loaded[1].name, "tg_unknown");
    EXPECT_NE(loaded[1].sprite, nullptr);
}

TEST_F(Sprites, AnUnindexedBankIsIndexedByTheLoadRoutine)
{
    core->LoadSprite("icon_cash", Record());
    // Without PreloadSprites the request has to wait for a frame, even though the sprite is in a
    // bank. Serving it indexes the bank, as the last check shows.
    EXPECT_TRUE(loaded.empty());
    Engine::World::RunFrames(2);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_NE(loaded[0].sprite, nullptr);
    EXPECT_TRUE(core->IsSpriteInBanks("icon_cash"));
}

TEST_F(Sprites, ResourceSpritesLoadOnceAndMissingOnesComeAsNone)
{
    core->PreloadSprites();
    core->LoadSprite("chapter_docks", Record());
    core->LoadSprite("chapter_docks", Record());
    core->LoadSprite("no_such_sprite", Record());
    core->LoadSprite("no_such_sprite", Record());
    EXPECT_TRUE(loaded.empty());
    Engine::World::RunFrames(3);
    ASSERT_EQ(loaded.size(), 4u);
    EXPECT_NE(loaded[0].sprite, nullptr);
    // Both requests receive the same sprite object, not two copies of the image.
    EXPECT_EQ(loaded[0].sprite, loaded[1].sprite);
    EXPECT_EQ(loaded[0].sprite->size(), glm::vec2(256, 128));
    EXPECT_EQ(loaded[2].sprite, nullptr);
    EXPECT_EQ(loaded[3].sprite, nullptr);
    EXPECT_EQ(Loads("no_such_sprite"), 1);

    // Found sprites are cached; a missing one is asked for again.
    loaded.clear();
    core->LoadSprite("chapter_docks", Record());
    ASSERT_EQ(loaded.size(), 1u);
    core->LoadSprite("no_such_sprite", Record());
    Engine::World::RunFrames(3);
    EXPECT_EQ(loaded.size(), 2u);
    EXPECT_EQ(Loads("no_such_sprite"), 2);
}

TEST_F(Sprites, BankFileErrorsNameTheFileAndLineAndLoseNothingElse)
{
    // The process id in the name keeps test processes running side by side out of each other's
    // folder.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("holdout-bank-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "data");
    // The bank names its images relative to the assets folder, so they must be copied there before
    // the folder is switched.
    std::filesystem::copy(Engine::AssetsFolder() / "sprites", dir / "sprites");
    {
        std::ofstream(dir / "data" / "Broken.bank")
            << "sprite a sprites/icon_cash.png\nsprite b\nsprite c sprites/none.png\n"
            << "sprite a sprites/icon_gold.png\nsprite d sprites/icon_gold.png\n";
    }
    const std::filesystem::path before = Engine::AssetsFolder();
    Engine::SetAssetsFolder(dir);
    FE::SpriteBank* bank = FE::SpriteBank::Load("Broken");
    // The folder is restored, and the temporary one deleted, before the first ASSERT, because a
    // failed ASSERT leaves the test at once.
    Engine::SetAssetsFolder(before);
    std::filesystem::remove_all(dir);

    ASSERT_NE(bank, nullptr);
    EXPECT_TRUE(console.ContainsError("data/Broken.bank line 2"));
    EXPECT_TRUE(console.ContainsError("data/Broken.bank line 3"));
    EXPECT_NE(bank->FindSprite("a"), nullptr);
    EXPECT_EQ(bank->FindSprite("a")->texture()->pixels[0], 60);  // the first "a" holds
    EXPECT_TRUE(console.ContainsError("listed twice"));
    EXPECT_NE(bank->FindSprite("d"), nullptr);
    // The temporary folder is gone by now, so the repeated load of Broken below can be answered
    // only from memory.
    EXPECT_EQ(FE::SpriteBank::Load("Nowhere"), nullptr);
    // Read once: a later load of the same name is the same bank.
    EXPECT_EQ(FE::SpriteBank::Load("Broken"), bank);
}

class Textures : public Sprites
{
protected:
    Textures()
        : dir_(std::filesystem::temp_directory_path() /
               ("holdout-textures-" + std::to_string(::getpid())))
    {
        // A leftover folder from an earlier process with the same id could hold cached images,
        // which would answer before any download.
        std::filesystem::remove_all(dir_);
        Engine::SetUserDataFolder(dir_);
        Prefs::SetFolder(dir_);
        meta = Engine::GameObject::Create("Kv4Services")->AddComponent<Kv4::Meta>();
        image.width = 2;
        image.height = 1;
        // Two pixels of 4 bytes each. They differ, so swapped or repeated pixels would show in the
        // comparison.
        image.pixels = {1, 2, 3, 255, 4, 5, 6, 255};
    }
    // The build settings, the preferences folder and the user data folder are global, so what a
    // test has set must not reach the next one. The paths are cleared before the directory behind
    // them is deleted.
    ~Textures() override
    {
        BuildVersion::Reload();
        Prefs::SetFolder({});
        Engine::SetUserDataFolder({});
        std::filesystem::remove_all(dir_);
    }
    FE::Core::TextureLoaded RecordTexture()
    {
        return [this](const std::string&, FE::Core::Texture t) { textures.push_back(std::move(t)); };
    }
    // Downloads run on their own thread: step frames until it has answered (a deadline, not
    // a timing).
    void RunUntilAnswered(std::size_t n)
    {
        // Running out of time is not reported here: the loop just ends, so callers must check the
        // number of textures before indexing into them.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (textures.size() < n && std::chrono::steady_clock::now() < deadline)
        {
            Engine::World::Step();
            std::this_thread::yield();
        }
    }

    std::filesystem::path dir_;
    Kv4::Meta* meta = nullptr;
    Image::Rgba image;
    std::vector<FE::Core::Texture> textures;
};

TEST_F(Textures, CachedResourceDownloadedAndFailed)
{
    TestSupport::LoopbackHttpServer server;
    const std::vector<std::uint8_t> png = *Image::EncodePng(image);
    server.Set("/cdn/prizes/p1.png",
               TestSupport::LoopbackHttpServer::Route::Ok(std::string(png.begin(), png.end())));
    server.Set("/cdn/prizes/gone.png", TestSupport::LoopbackHttpServer::Route::Answer(404, "no"));
    server.Set("/cdn/prizes/junk.png", TestSupport::LoopbackHttpServer::Route::Ok("not a png"));
    // Requests give relative addresses: prizes/p1.png is fetched from /cdn/prizes/p1.png on the
    // server.
    ASSERT_TRUE(BuildVersion::Set("contentBase", server.Url("/cdn")));

    // A resource of that file name answers before any download.
    core->DownloadTexture("prizes/chapter_docks.png", RecordTexture());
    RunUntilAnswered(1);
    ASSERT_EQ(textures.size(), 1u);
    ASSERT_NE(textures[0], nullptr);
    // 256 is the width of the chapter_docks sprite. The server has no route for this path, so the
    // image came from the resources.
    EXPECT_EQ(textures[0]->width, 256u);

    core->DownloadTexture("prizes/p1.png", RecordTexture());
    RunUntilAnswered(2);
    ASSERT_EQ(textures.size(), 2u);
    ASSERT_NE(textures[1], nullptr);
    // PNG is lossless, so the pixels must come back exactly as they were encoded.
    EXPECT_EQ(textures[1]->pixels, image.pixels);
    // Now cached for ever: answered at once, even with the server gone.
    server.Set("/cdn/prizes/p1.png", TestSupport::LoopbackHttpServer::Route::Answer(500, ""));
    core->DownloadTexture("prizes/p1.png", RecordTexture());
    // No frame has run since the request, so the answer came during the call; a new download would
    // have met the 500.
    ASSERT_EQ(textures.size(), 3u);
    EXPECT_EQ(textures[2]->pixels, image.pixels);

    core->DownloadTexture("prizes/gone.png", RecordTexture());
    core->DownloadTexture("prizes/junk.png", RecordTexture());
    // The two downloads may finish in either order, which does not matter here since both must
    // give null.
    RunUntilAnswered(5);
    ASSERT_EQ(textures.size(), 5u);
    EXPECT_EQ(textures[3], nullptr);
    EXPECT_EQ(textures[4], nullptr);
    // Failures must stay out of the cache, or one bad answer would be handed to later requests
    // too.
    EXPECT_EQ(meta->GetFromTextureCache("prizes/gone.png"), nullptr);
    EXPECT_EQ(meta->GetFromTextureCache("prizes/junk.png"), nullptr);
}
}  // namespace
