/*
 * Checks how resources are found by name, from files in an assets folder and from registered
 * addresses, and which names are turned down. The fixture builds a small folder tree on disk,
 * points the engine at its assets part, and takes both away again afterwards. The tests read the
 * captured console to tell a missing resource, which is silent, from a refused name, which logs an
 * error.
 */
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/engine/Paths.h"
#include "platform/engine/Resources.h"
#include "support/FreshWorld.h"

namespace
{
namespace fs = std::filesystem;

class ResourcesTest : public TestSupport::FreshWorld
{
protected:
    ResourcesTest()
    {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        root = fs::temp_directory_path() / ("holdout-res-" + std::to_string(::getpid()));
        fs::create_directories(root / "assets" / "tables");
        std::ofstream(root / "assets" / "tables" / "currencies.csv") << "id,name\n1,cash\n";
        // Lies beside the assets folder, one level up, so that a name which escapes has a real
        // file to reach.
        std::ofstream(root / "secret.txt") << "outside";
        Engine::SetAssetsFolder(root / "assets");
    }
    ~ResourcesTest() override
    {
        Engine::SetAssetsFolder({});
        fs::remove_all(root);
    }
    fs::path root;
};

TEST_F(ResourcesTest, LoadTextReadsByNameUnderTheAssetsFolder)
{
    EXPECT_EQ(Engine::Resources::LoadText("tables/currencies.csv"), "id,name\n1,cash\n");
    EXPECT_EQ(Engine::Resources::LoadText("tables/missing.csv"), std::nullopt);
    EXPECT_TRUE(console.lines.empty()) << "a missing resource is the caller's to report";
}

TEST_F(ResourcesTest, NamesThatTryToLeaveTheFolderLoadNothingAndLogAnError)
{
    // Must outlive the array below, which holds just a pointer into it.
    const std::string absolute = (root / "secret.txt").string();
    // Being inside the folder isn't enough: the doubled slash and the backslash name the existing
    // table in another form, and they are refused as well.
    const char* names[] = {"../secret.txt",
                           "tables/../../secret.txt",
                           absolute.c_str(),
                           "",
                           "tables//currencies.csv",
                           "tables\\currencies.csv",
                           "./tables/x",
                           "tables/",
                           "C:secret.txt"};
    for (const char* name : names)
    {
        console.lines.clear();
        EXPECT_EQ(Engine::Resources::LoadText(name), std::nullopt) << name;
        ASSERT_EQ(console.lines.size(), 1u) << name;
        EXPECT_EQ(console.lines[0].level, Engine::LogLevel::Error);
        // A result of 0 from rfind with start 0 means that the text begins with the tag.
        EXPECT_EQ(console.lines[0].text.rfind("[ERROR]", 0), 0u) << console.lines[0].text;
    }
}

TEST_F(ResourcesTest, SymbolicLinksOutOfTheFolderAreRefused)
{
    // The name is well formed, so the refusal has to come from where the link leads.
    fs::create_symlink(root / "secret.txt", root / "assets" / "link.txt");
    EXPECT_EQ(Engine::Resources::LoadText("link.txt"), std::nullopt);
    EXPECT_TRUE(console.ContainsError("outside the assets folder"));
}

TEST_F(ResourcesTest, AsyncLoadsCompleteOnALaterFrame)
{
    Engine::Resources::RegisterAddress(
        "art/splash", [](const std::string& address)
        { return Engine::Resources::Keep(std::make_unique<Engine::TextAsset>(address, "png")); });
    Engine::AssetRequestPtr registered = Engine::Resources::LoadAssetAsync("art/splash");
    Engine::AssetRequestPtr file = Engine::Resources::LoadAssetAsync("tables/currencies.csv");
    Engine::AssetRequestPtr missing = Engine::Resources::LoadAssetAsync("art/none");
    int completions = 0;
    file->OnCompleted([&](Engine::AsyncOperation&) { ++completions; });
    // Even an address with a maker function isn't done inside the call; completion waits for a
    // frame.
    EXPECT_FALSE(registered->isDone());
    Engine::World::Step();
    EXPECT_EQ(completions, 1);
    ASSERT_TRUE(registered->succeeded());
    EXPECT_EQ(static_cast<Engine::TextAsset*>(registered->asset())->text(), "png");
    auto* text = dynamic_cast<Engine::TextAsset*>(file->asset());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "id,name\n1,cash\n");
    EXPECT_TRUE(missing->isDone());
    EXPECT_EQ(missing->asset(), nullptr);

    // The request object outlives the reset because the test holds it, but its asset then reads
    // null.
    Engine::World::Reset();
    EXPECT_EQ(registered->asset(), nullptr) << "assets go with the world";
}
}  // namespace
