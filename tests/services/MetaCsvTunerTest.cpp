/*
 * Tests the replacement of single table cells while a CSV is being read, and the hub that applies
 * it and caches downloaded images. Tuning arrives as dataset sections naming a file, its key
 * columns and a list of rows with new cell values. A tuner built on that dataset is handed to the
 * CSV reader, which passes cells through it, so the reading code sees tuned values without knowing
 * about them. The later tests load a table through the hub and store images on disk with an expiry
 * kept in the preferences.
 */
#include "services/MetaCsvTuner.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/engine/GameObject.h"
#include "platform/engine/Paths.h"
#include "platform/prefs/Prefs.h"
#include "services/Dataset.h"
#include "services/DatasetTestUtil.h"
#include "services/Meta.h"
#include "support/FreshWorld.h"
#include "support/JpegBytes.h"

namespace
{
using Kv4::MetaCsvTuner;
using Kv4::ParseCsv;
using TestSupport::Payload;

// Two rows share the id "a" and differ in n, so a key on id alone can't tell them apart. The id
// "007" is there for the integer key test.
constexpr const char* kTable =
    "id,n,name,count,flag,rate\n"
    "a,2,Old,5,1,0.5\n"
    "a,3,Other,6,1,1.5\n"
    "007,1,Seven,7,0,2.5\n";

struct Row
{
    std::string id;
    int n = 0;
    std::string name;
    int count = 0;
    bool flag = false;
    float rate = 0;
};

class MetaCsvTunerTest : public TestSupport::FreshWorld
{
protected:
    // Feeds sections to the shared dataset as if a server had sent them. It has to run before a
    // tuner is built on the dataset.
    void Tune(const std::string& sections)
    {
        tuning.SyncReply(Payload(sections).List(), nullptr, nullptr);
    }

    // Reads cells strictly in column order, so the calls in the loop must match the header of
    // kTable. The defaults of -1 and "none" don't occur in the table, which makes a cell that
    // failed to convert easy to spot.
    std::vector<Row> Read(const std::string& text, Kv4::ParseCsvModifier* modifier,
                          std::vector<std::string>* header = nullptr)
    {
        std::vector<Row> rows;
        Kv4::Parse::CsvText(text, modifier,
                            [&](ParseCsv& csv)
                            {
                                // The header is already parsed when the callback starts, before
                                // the first data cell is read.
                                if (header != nullptr)
                                {
                                    *header = csv.header;
                                }
                                while (!csv.done())
                                {
                                    Row r;
                                    r.id = csv.ReadString();
                                    r.n = csv.ReadInt(-1);
                                    r.name = csv.ReadString("none");
                                    r.count = csv.ReadInt(-1);
                                    r.flag = csv.ReadBool(false);
                                    r.rate = csv.ReadFloat(-1);
                                    rows.push_back(r);
                                }
                            });
        return rows;
    }

    std::vector<Row> ReadTuned(const std::string& file = "chapters")
    {
        // A new tuner for each read, so no row position is carried over from an earlier pass.
        MetaCsvTuner tuner(&tuning, file);
        return Read(kTable, &tuner);
    }

    Kv4::Dataset tuning;
};

TEST_F(MetaCsvTunerTest, TwoKeyColumnsSelectOneRow)
{
    // "index" names the key columns and "rows" alternates a key with a flat list of column and
    // value pairs. The key "a|2" is the row's id and n joined by the same bar, so it selects the
    // first row and leaves "a|3" alone.
    Tune(
        R"({"tun_1":{"file":"chapters","index":"id|n","rows":["a|2",["name","New","count","9"]]}})");
    const std::vector<Row> rows = ReadTuned();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].name, "New");
    EXPECT_EQ(rows[0].count, 9);
    // A column the section doesn't name keeps its value from the table.
    EXPECT_EQ(rows[0].rate, 0.5f);
    EXPECT_EQ(rows[1].name, "Other");
    EXPECT_EQ(rows[1].count, 6);
}

TEST_F(MetaCsvTunerTest, OtherTablesAndNoSectionsPassThrough)
{
    Tune(R"({"tun_1":{"file":"chapters","index":"id|n","rows":["a|2",["name","New"]]}})");
    // The section is for "chapters", so a tuner created for "maps" finds nothing to replace even
    // though the rows are identical.
    EXPECT_EQ(ReadTuned("maps")[0].name, "Old");
    // A null dataset is allowed: the tuner switches itself off and the cells come through as they
    // are.
    MetaCsvTuner disabled(nullptr, "chapters");
    EXPECT_FALSE(disabled.enabled);
    EXPECT_EQ(Read(kTable, &disabled)[0].name, "Old");
}

TEST_F(MetaCsvTunerTest, IntegerKeyCellIsKeyedByItsPlainForm)
{
    // The cell holds "007" but the section says "7": a cell that reads as an integer is looked up
    // without its leading zeros.
    Tune(R"({"tun_1":{"file":"chapters","index":"id","rows":["7",["name","Tuned"]]}})");
    EXPECT_EQ(ReadTuned()[2].name, "Tuned");
}

TEST_F(MetaCsvTunerTest, ReplacementTextsConvertByTheColumnType)
{
    struct Case
    {
        const char* column;
        const char* text;
        int count;
        bool flag;
        std::string name;
        // Each case replaces one cell of row "a|2", whose untuned values are count 5, flag true
        // and name "Old". The fields give the whole expected row, so a replacement that leaks into
        // a neighbouring column also fails.
        bool logs;
    } cases[] = {
        {"count", "abc", -1, true, "Old", true}, {"flag", "0", 5, false, "Old", false},
        {"flag", "5", 5, true, "Old", false},    {"flag", "TRUE", 5, true, "Old", false},
        {"name", "", 5, true, "", false},
    };
    for (const Case& c : cases)
    {
        // A dataset of its own for each case, so the replacement from the previous case can't
        // still apply.
        Kv4::Dataset data;
        data.SyncReply(
            Payload(std::string(R"({"tun_1":{"file":"chapters","index":"id|n","rows":["a|2",[")") +
                    c.column + "\",\"" + c.text + "\"]]}}")
                .List(),
            nullptr, nullptr);
        console.lines.clear();
        MetaCsvTuner tuner(&data, "chapters");
        const Row r = Read(kTable, &tuner)[0];
        // "abc" is no integer, so the read falls back to the caller's default: -1, not the table's
        // 5.
        EXPECT_EQ(r.count, c.count) << c.column << "=" << c.text;
        // For a flag, "0" is false, while another number such as "5" and the word "TRUE" in
        // capitals are true.
        EXPECT_EQ(r.flag, c.flag) << c.column << "=" << c.text;
        // An empty replacement counts as a value: the name becomes "" and neither "Old" nor the
        // default "none" is used.
        EXPECT_EQ(r.name, c.name) << c.column << "=" << c.text;
        EXPECT_EQ(console.ContainsError("Unexpected int tuning value 'abc'"), c.logs) << c.text;
    }
}

TEST_F(MetaCsvTunerTest, HeaderIsNeverReplaced)
{
    // The key "id" equals the first cell of the header line. If the header went through the tuner
    // like a data row, its third cell would become "X".
    Tune(R"({"tun_1":{"file":"chapters","index":"id","rows":["id",["name","X"]]}})");
    MetaCsvTuner tuner(&tuning, "chapters");
    std::vector<std::string> header;
    Read(kTable, &tuner, &header);
    EXPECT_EQ(header[2], "name");
}

TEST_F(MetaCsvTunerTest, LaterSectionWinsWhereBothNameACell)
{
    // Sections merge cell by cell, not row by row. Both name the cell "name" and the later one
    // wins, while the count 8 from the first section survives.
    Tune(
        R"({"tun_1":{"file":"chapters","index":"id|n","rows":["a|2",["name","First","count","8"]]},)"
        R"("tun_2":{"file":"chapters","index":"id|n","rows":["a|2",["name","Second"]]}})");
    const Row r = ReadTuned()[0];
    EXPECT_EQ(r.name, "Second");
    EXPECT_EQ(r.count, 8);
}

TEST_F(MetaCsvTunerTest, SkippedCellsKeepColumnPositions)
{
    Tune(R"({"tun_1":{"file":"chapters","index":"id|n","rows":["a|3",["count","42"]]}})");
    MetaCsvTuner tuner(&tuning, "chapters");
    std::vector<int> counts;
    Kv4::Parse::CsvText(kTable, &tuner,
                        [&](ParseCsv& csv)
                        {
                            while (!csv.done())
                            {
                                // The first two skipped cells are the key columns. Skipping must
                                // still show them to the tuner, or the row "a|3" would not be
                                // recognised when its count is read.
                                csv.Skip();
                                csv.Skip();
                                csv.Skip();
                                counts.push_back(csv.ReadInt(-1));
                                csv.Skip();
                                csv.Skip();
                            }
                        });
    // Only the second row is tuned, from 6 to 42. A skip that failed to advance the column would
    // put the replacement in the wrong cell or lose it.
    EXPECT_EQ(counts, (std::vector<int>{5, 42, 7}));
}

TEST_F(MetaCsvTunerTest, StandAloneInterfaceAndCookie)
{
    Tune(R"({"tun_1":{"file":"t","index":"id","rows":["r1",["v","X"]]}})");
    MetaCsvTuner tuner(&tuning, "t");
    // OnRow starts a new row and forgets the previous key. The key cells then have to pass through
    // OnValue before the other cells, because they decide which replacements apply.
    tuner.OnRow();
    EXPECT_EQ(tuner.OnValue("id", "r1"), "r1");
    Kv4::MetaCsvTunerCookie cookie;
    // The cookie captures the tuner's place in row "r1", after its key has been seen.
    tuner.GetCookie(cookie);
    EXPECT_EQ(tuner.OnValue("v", "old"), "X");
    tuner.OnRow();
    EXPECT_EQ(tuner.OnValue("id", "r2"), "r2");
    // Row "r2" has no tuning, so the value comes back as given.
    EXPECT_EQ(tuner.OnValue("v", "old"), "old");
    // Restoring the cookie puts the tuner back in "r1" without reading its key again, so the same
    // call gives "X" once more.
    tuner.SetCookie(cookie);
    EXPECT_EQ(tuner.OnValue("v", "old"), "X");
}

// Puts the table where the hub's loader looks for it, under "tables" in the assets folder with the
// extension ".csv".
class MetaLoadCsvTest : public TestSupport::FreshWorld
{
protected:
    void SetUp() override
    {
        dir_ = std::filesystem::temp_directory_path() /
               ("holdout-loadcsv-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_ / "tables");
        std::ofstream(dir_ / "tables" / "chapters.csv") << kTable;
        Engine::SetAssetsFolder(dir_);
    }
    void TearDown() override
    {
        Engine::SetAssetsFolder({});
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
};

TEST_F(MetaLoadCsvTest, LoadsTheTableWithTheHubsTuning)
{
    // Reads only the name column, the third of six, and skips the rest. The skips after it are
    // needed to reach the start of the next row.
    auto names = [](bool withTuning)
    {
        std::vector<std::string> out;
        const bool found = Kv4::Meta::LoadCsv(
            "chapters",
            [&](ParseCsv& csv)
            {
                while (!csv.done())
                {
                    csv.Skip();
                    csv.Skip();
                    out.push_back(csv.ReadString());
                    csv.Skip();
                    csv.Skip();
                    csv.Skip();
                }
            },
            withTuning);
        EXPECT_TRUE(found);
        return out;
    };
    // Asking for tuning before a hub exists is no error: the plain table is loaded.
    EXPECT_EQ(names(true), (std::vector<std::string>{"Old", "Other", "Seven"})) << "no hub yet";

    Engine::GameObject* services = Engine::GameObject::Create("Kv4Services");
    Kv4::Meta* hub = services->AddComponent<Kv4::Meta>();
    ASSERT_EQ(Kv4::Meta::Instance(), hub);
    Kv4::Dataset tuning;
    tuning.SyncReply(
        Payload(R"({"tun_1":{"file":"chapters","index":"id|n","rows":["a|3",["name","Tuned"]]}})")
            .List(),
        nullptr, nullptr);
    // The hub keeps a pointer, so the dataset has to live for as long as tables are loaded through
    // it.
    hub->tuningData = &tuning;
    EXPECT_EQ(names(true), (std::vector<std::string>{"Old", "Tuned", "Seven"}));
    // With tuning switched off the table's own values return, which also shows that the tuned read
    // left nothing behind.
    EXPECT_EQ(names(false), (std::vector<std::string>{"Old", "Other", "Seven"}));

    bool called = false;
    // A missing table is reported by the return value alone, and the callback isn't run.
    EXPECT_FALSE(Kv4::Meta::LoadCsv("missing", [&](ParseCsv&) { called = true; }));
    EXPECT_FALSE(called);
}

}  // namespace

namespace
{
// Sends both halves of the cache, the image files and the preferences that hold their expiry, to
// one temporary folder, and supplies a small image to store.
class MetaImageCacheTest : public TestSupport::FreshWorld
{
protected:
    void SetUp() override
    {
        dir_ = std::filesystem::temp_directory_path() /
               ("holdout-imgcache-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        Engine::SetUserDataFolder(dir_);
        Prefs::SetFolder(dir_);
        hub_ = Engine::GameObject::Create("Kv4Services")->AddComponent<Kv4::Meta>();
        image_.width = 3;
        image_.height = 2;
        // 3 * 2 pixels with 4 bytes each make 24 bytes.
        image_.pixels.assign(24, 200);
    }
    void TearDown() override
    {
        Prefs::SetFolder({});
        Engine::SetUserDataFolder({});
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
    Kv4::Meta* hub_ = nullptr;
    Image::Rgba image_;
};

TEST_F(MetaImageCacheTest, StoredImagesReadBackUntilTheyExpire)
{
    const std::string key = Kv4::Meta::ComputeMd5("https://x/a.png");
    // The key is the MD5 of the address as 32 hex digits. It names the file and, behind "cachets",
    // the preference with the expiry.
    EXPECT_EQ(key.size(), 32u);
    EXPECT_EQ(hub_->GetFromTextureCache("https://x/a.png"), nullptr);

    hub_->AddTextureToCache("https://x/a.png", &image_, Kv4::Meta::NeverExpireCache);
    EXPECT_TRUE(std::filesystem::exists(Engine::TemporaryCacheFolder() / (key + ".tex")));
    // An entry that doesn't expire is marked by -1000 in place of a time.
    EXPECT_EQ(Prefs::GetInt("cachets" + key), -1000);
    auto back = hub_->GetFromTextureCache("https://x/a.png");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->pixels, image_.pixels);

    hub_->AddTextureToCache("https://x/b.png", &image_, 10);
    EXPECT_NE(hub_->GetFromTextureCache("https://x/b.png"), nullptr);
    const std::string bKey = Kv4::Meta::ComputeMd5("https://x/b.png");
    // The entry was given a lifetime of 10. Moving its stored time back by 11 puts it one unit
    // past the end without waiting, and the file itself is left untouched.
    Prefs::SetInt("cachets" + bKey, Prefs::GetInt("cachets" + bKey) - 11);
    EXPECT_EQ(hub_->GetFromTextureCache("https://x/b.png"), nullptr) << "past its minute";

    // The file exists and hasn't expired, but no longer decodes. The lookup gives null, as for a
    // miss, and logs the address.
    std::ofstream(Engine::TemporaryCacheFolder() / (key + ".tex"), std::ios::trunc) << "not a png";
    EXPECT_EQ(hub_->GetFromTextureCache("https://x/a.png"), nullptr);
    EXPECT_TRUE(console.ContainsError("Meta: could not load texture from cache: https://x/a.png"));
    // A null image is accepted and writes no file.
    hub_->AddTextureToCache("https://x/c.png", nullptr, 5);
    EXPECT_FALSE(std::filesystem::exists(Engine::TemporaryCacheFolder() /
                                         (Kv4::Meta::ComputeMd5("https://x/c.png") + ".tex")));
}

TEST_F(MetaImageCacheTest, JpegInTheCacheReadsAsItsImage)
{
    const std::string key = Kv4::Meta::ComputeMd5("https://x/photo.jpg");
    // An image of 6 by 4 with three channels: 200 in channel 1 and 10 in the other two.
    const auto jpeg = TestSupport::JpegBytes(
        6, 4, 3, [](int, int, int c) { return static_cast<std::uint8_t>(c == 1 ? 200 : 10); });
    // Nothing has been stored through the hub in this test, so the cache folder may not exist yet.
    std::filesystem::create_directories(Engine::TemporaryCacheFolder());
    std::ofstream(Engine::TemporaryCacheFolder() / (key + ".tex"), std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()),
               static_cast<std::streamsize>(jpeg.size()));
    const auto back = hub_->GetFromTextureCache("https://x/photo.jpg");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->width, 6u);
    EXPECT_EQ(back->height, 4u);
    // Byte 1 is the green of the first pixel. JPEG is lossy, so the value may be off by up to 12.
    EXPECT_NEAR(back->pixels[1], 200, 12);
    EXPECT_TRUE(console.lines.empty());
}

TEST_F(MetaImageCacheTest, SecondHubDoesNotTakeTheInstance)
{
    // The first hub keeps the instance. The second is still created as a component, but it is
    // reported as an error.
    Kv4::Meta* second = Engine::GameObject::Create("other")->AddComponent<Kv4::Meta>();
    EXPECT_EQ(Kv4::Meta::Instance(), hub_);
    EXPECT_NE(second, hub_);
    EXPECT_TRUE(console.ContainsError("Too many Meta instances exist"));
}

}  // namespace
