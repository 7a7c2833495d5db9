// The record store on its own file: its write-ahead log is copied back beside the writer, stays
// bounded under commits that never pause, and everything committed is there when the file is
// opened again.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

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

// Both ways of making a commit durable: at the commit, and by the log's sync after it, with
// commits of the first kind between (the level must come back for them).
TEST_F(RecordStoreTest, CommitsWhileTheLogIsCopiedBackAreAllThereOnReopening)
{
    // Each commit adds a page or more to the log, so it is copied back several times over.
    constexpr int kCommits = 2500;
    const std::string big(3000, 'x');
    for (const bool atSync : {false, true})
    {
        SCOPED_TRACE(atSync ? "durable at the log's sync" : "durable at the commit");
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        {
            RecordStore store(file());
            ASSERT_TRUE(store.ok());
            for (int i = 0; i < kCommits; ++i)
            {
                const std::string json = "\"" + big + std::to_string(i) + "\"";
                const auto put = [&]
                {
                    return store.PutCell("p1", "log", "k" + std::to_string(i % 700), json, i + 1) &&
                           store.PutCell("p1", "profile", "count", std::to_string(i + 1), i + 1);
                };
                if (atSync && i % 3 != 0)
                {
                    ASSERT_TRUE(store.Begin(RecordStore::Durable::AtSyncLog) && store.Part(put) &&
                                store.Commit() && store.SyncLog())
                        << "commit " << i;
                }
                else
                {
                    ASSERT_TRUE(store.Transact(put)) << "commit " << i;
                }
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
// Player rows are answered from memory once read or written: an undone change to one is undone
// there too, and what was kept is what the file holds when opened again.
TEST_F(RecordStoreTest, PlayerRowsHeldInMemoryFollowUndoneAndKeptChanges)
{
    HoldoutServer::PlayerRow row;
    row.uid = "p1";
    row.token = "t1";
    row.created = 100;
    row.deviceHash = "abcdefg";
    row.rev = 1;
    {
        RecordStore store(file());
        ASSERT_TRUE(store.ok());
        ASSERT_TRUE(store.Transact([&] { return store.PutPlayer(row); }));
        ASSERT_TRUE(store.Begin());
        HoldoutServer::PlayerRow undone = row;
        undone.rev = 2;
        // One part moves only the revision, the other the device too; both are undone.
        EXPECT_FALSE(store.Part([&] { return store.PutPlayer(undone) && false; }));
        undone.deviceHash = "zzzzzzz";
        EXPECT_FALSE(store.Part([&] { return store.PutPlayer(undone) && false; }));
        EXPECT_EQ(store.Player("p1")->rev, 1) << "an undone part's revision is not held";
        EXPECT_EQ(store.Player("p1")->deviceHash, "abcdefg") << "nor its device";
        row.rev = 3;  // only the revision moves
        EXPECT_TRUE(store.Part([&] { return store.PutPlayer(row); }));
        ASSERT_TRUE(store.Commit());
        row.rev = 4;
        row.resetCount = 2;  // more than the revision
        ASSERT_TRUE(store.Transact([&] { return store.PutPlayer(row); }));
        EXPECT_EQ(store.Player("p1")->resetCount, 2);
    }
    RecordStore again(file());
    ASSERT_TRUE(again.ok());
    const std::optional<HoldoutServer::PlayerRow> read = again.Player("p1");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->rev, 4);
    EXPECT_EQ(read->resetCount, 2);
    EXPECT_EQ(read->token, "t1");
    EXPECT_EQ(read->deviceHash, "abcdefg");
    EXPECT_EQ(read->created, 100);
}

// A cell's parsed value is kept beside its text: a changed cell is answered its new value.
TEST_F(RecordStoreTest, ACellAnsweredAgainAfterAChangeIsAnsweredItsNewValue)
{
    RecordStore store(file());
    ASSERT_TRUE(store.ok());
    ASSERT_TRUE(store.Transact([&] { return store.PutCell("p1", "profile", "cash", "1", 1); }));
    ASSERT_EQ(store.Cells("p1", 0).size(), 1u);
    EXPECT_EQ(store.Cells("p1", 0)[0].value->GetInt64(), 1);
    ASSERT_TRUE(store.Transact([&] { return store.PutCell("p1", "profile", "cash", "[2]", 2); }));
    const std::vector<HoldoutServer::CellRow> cells = store.Cells("p1", 1);
    ASSERT_EQ(cells.size(), 1u);
    ASSERT_TRUE(cells[0].value->IsArray());
    EXPECT_EQ(Json::Serialize(*cells[0].value), "[2]");
}

// Sessions whose replies are pruned again and again, while all of them together stay past
// the bound of all sessions: what the prunes free is counted right, so the bound holds.
TEST_F(RecordStoreTest, RepliesPrunedPerSessionKeepTheBoundOfAllSessions)
{
    constexpr std::int64_t kTotal = 64 * 1024;
    const RecordStore::AppliedLimits limits{4, 1 << 20, kTotal};
    const std::string reply = "\"" + std::string(1000, 'r') + "\"";
    const auto stored = [&]
    {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(file().c_str(), &db), SQLITE_OK);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT SUM(length(reply)) FROM applied", -1, &s, nullptr);
        const std::int64_t n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
        sqlite3_finalize(s);
        sqlite3_close(db);
        return n;
    };
    RecordStore store(file());
    ASSERT_TRUE(store.ok());
    // 30 sessions keep 4 replies each: about twice the bound of all of them.
    for (int i = 0; i < 900; ++i)
    {
        const std::string sid = "s" + std::to_string(i % 30);
        ASSERT_TRUE(store.Transact(
            [&] { return store.PutApplied(sid, i, {"f", reply, ""}, limits, 1000 + i); }));
        if (i % 50 == 49)
        {
            const std::int64_t bytes = stored();
            ASSERT_LE(bytes, kTotal) << "after reply " << i;
            ASSERT_GT(bytes, kTotal / 2) << "after reply " << i;
        }
    }
}

// What changed after a revision, asked after every kind of change: new and changed cells,
// cells set again to what they hold, deleted sections and undone changes, over enough
// revisions that the record's cells change many times each.
TEST_F(RecordStoreTest, TheCellsChangedAfterARevisionAreThoseAndOnlyThose)
{
    RecordStore store(file());
    ASSERT_TRUE(store.ok());
    struct Held
    {
        std::string json;
        std::int64_t rev = 0;      // as answered
        std::int64_t fileRev = 0;  // as stored: what an undo brings back
    };
    std::map<std::pair<std::string, std::string>, Held> model;
    std::uint32_t seed = 7;
    const auto next = [&](std::uint32_t n)
    {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (std::int64_t rev = 1; rev <= 400; ++rev)
    {
        const std::string section = "s" + std::to_string(next(3));
        const std::string key = "k" + std::to_string(next(12));
        const std::uint32_t kind = next(10);
        const auto held = model.find({section, key});
        if (kind < 6 || (kind < 8 && held == model.end()))
        {
            const std::string json = std::to_string(rev);
            ASSERT_TRUE(store.Transact([&] { return store.PutCell("p", section, key, json, rev); }));
            model[{section, key}] = {json, rev, rev};
        }
        else if (kind < 8)
        {
            ASSERT_TRUE(store.Transact(
                [&] { return store.PutCell("p", section, key, held->second.json, rev); }));
            held->second.rev = rev;
        }
        else if (kind == 8 && rev % 5 == 0)
        {
            ASSERT_TRUE(store.Transact([&] { return store.DeleteSection("p", section, rev); }));
            std::erase_if(model, [&](const auto& cell) { return cell.first.first == section; });
        }
        else
        {
            ASSERT_TRUE(store.Begin());
            EXPECT_FALSE(store.Part([&] { return store.PutCell("p", section, key, "\"x\"", rev) && false; }));
            ASSERT_TRUE(store.Commit());
            for (auto& [name, cell] : model)
            {
                cell.rev = cell.fileRev;
            }
        }
        for (const std::int64_t after : {std::int64_t{0}, rev - 1, rev - 7, rev / 2})
        {
            std::vector<std::string> expected;
            for (const auto& [name, cell] : model)
            {
                if (cell.rev > after)
                {
                    expected.push_back(name.first + "." + name.second + "=" + cell.json + "@" +
                                       std::to_string(cell.rev));
                }
            }
            std::vector<std::string> answered;
            for (const HoldoutServer::CellRow& c : store.Cells("p", after))
            {
                answered.push_back(c.section + "." + c.key + "=" + Json::Serialize(*c.value) + "@" +
                                   std::to_string(c.rev));
            }
            ASSERT_EQ(answered, expected) << "after " << after << " at revision " << rev;
        }
    }
}
}  // namespace
}  // namespace ServerTest
