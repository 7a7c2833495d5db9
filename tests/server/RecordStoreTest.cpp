// The record store on its own file: its write-ahead log is copied back beside the writer, stays
// bounded under commits that never pause, and everything committed is there when the file is
// opened again.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "server/RecordStore.h"

namespace ServerTest
{
namespace
{
using HoldoutServer::RecordStore;

class RecordStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder_ = std::filesystem::temp_directory_path() /
                  ("holdout-record-store-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::filesystem::path file() const { return folder_ / "records.db"; }

    std::filesystem::path folder_;
};

TEST_F(RecordStoreTest, CommitsWhileTheLogIsCopiedBackAreAllThereOnReopening)
{
    // Each commit adds a page or more to the log, so it is copied back several times over.
    constexpr int kCommits = 2500;
    const std::string big(3000, 'x');
    {
        RecordStore store(file());
        ASSERT_TRUE(store.ok());
        for (int i = 0; i < kCommits; ++i)
        {
            const std::string json = "\"" + big + std::to_string(i) + "\"";
            ASSERT_TRUE(store.Transact(
                [&]
                {
                    return store.PutCell("p1", "log", "k" + std::to_string(i % 700), json, i + 1) &&
                           store.PutCell("p1", "profile", "count", std::to_string(i + 1), i + 1);
                }))
                << "commit " << i;
        }
        // A log that never started over would hold every commit: about 29 MiB.
        EXPECT_LT(std::filesystem::file_size(folder_ / "records.db-wal"), 20u << 20);
    }
    RecordStore again(file());
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.Cell("p1", "profile", "count"), std::to_string(kCommits));
    for (int i = kCommits - 700; i < kCommits; ++i)
    {
        ASSERT_EQ(again.Cell("p1", "log", "k" + std::to_string(i % 700)),
                  "\"" + big + std::to_string(i) + "\"")
            << "key " << i % 700;
    }
    EXPECT_EQ(again.Cells("p1", kCommits - 1).size(), 2u) << "the last commit's two cells";
}
// The records held in memory are let go past their budget, also inside a transaction: an
// undone change read back after that must still be undone.
TEST_F(RecordStoreTest, AnUndoneChangeIsUndoneAlsoWhenTheHeldRecordsWereLetGoMeanwhile)
{
    RecordStore store(file());
    ASSERT_TRUE(store.ok());
    const std::string big = "\"" + std::string(200 * 1024, 'b') + "\"";
    constexpr int kBigRecords = 180;  // 36 MiB, past what is held
    ASSERT_TRUE(store.Transact(
        [&]
        {
            bool ok = store.PutCell("a", "profile", "cash", "1", 1);
            for (int i = 0; i < kBigRecords; ++i)
            {
                ok = ok && store.PutCell("b" + std::to_string(i), "blob", "v", big, 1);
            }
            return ok;
        }));
    EXPECT_FALSE(store.Transact(
        [&]
        {
            EXPECT_TRUE(store.PutCell("a", "profile", "cash", "2", 2));
            for (int i = 0; i < kBigRecords; ++i)
            {
                EXPECT_TRUE(store.Cell("b" + std::to_string(i), "blob", "v").has_value());
            }
            EXPECT_EQ(store.Cell("a", "profile", "cash"), "2") << "read back within the change";
            return false;
        }));
    EXPECT_EQ(store.Cell("a", "profile", "cash"), "1");
    EXPECT_EQ(store.Cells("a", 1).size(), 0u);
}
}  // namespace
}  // namespace ServerTest
