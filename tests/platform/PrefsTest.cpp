/*
 * Exercises the preference store against real files in a temporary folder: values are set, saved,
 * and read back through a second Store, so that only what reached the disk counts. A console
 * recorder shows whether loading complained. The later tests cover damage, failed saves and a
 * process killed while saving, where the rule is that old data is neither lost nor half replaced.
 * The last test covers the process-wide functions, whose state outlives a single test.
 */
#include "platform/prefs/Prefs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "support/ConsoleRecorder.h"

namespace
{
namespace fs = std::filesystem;

// Gives each test an empty folder of its own and the path of the preference file in it; the file
// itself does not exist until a test saves or writes it.
class PrefsStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Process id and test name together keep tests that run in parallel out of each other's
        // folders.
        folder_ = fs::temp_directory_path() /
                  ("holdout-prefs-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a crashed earlier run may have left a folder of this name.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        file_ = folder_ / "preferences.dat";
    }
    void TearDown() override { fs::remove_all(folder_); }

    static std::string ReadFile(const fs::path& p)
    {
        // Binary mode keeps line breaks and zero bytes as they are, which the byte comparisons
        // rely on.
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void WriteFile(const fs::path& p, const std::string& bytes)
    {
        // The stream is a temporary, closed at the end of this statement, so a Store can read the
        // bytes as soon as the function returns.
        std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    }

    // Uses a fresh Store, so nothing held in memory by the one that saved can leak into the
    // result.
    Prefs::Store Reloaded() const
    {
        Prefs::Store s(file_);
        s.Load();
        return s;
    }

    fs::path folder_;
    fs::path file_;
};

TEST_F(PrefsStore, AnyKeyAndValueTextRoundTrips)
{
    // Texts chosen to upset a simple file format: separators, line breaks, quotes, a zero byte,
    // multi-byte UTF-8, pieces that look like the store's own records, and a very long value. The
    // explicit length 10 keeps the part after the zero byte, where a plain literal would end.
    const std::vector<std::string> texts = {
        "",
        "plain",
        "a=b",
        "line\nbreak\r\n",
        "\"quoted\" 'and' \\back\\",
        std::string("nul\0inside", 10),
        "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
        "3:abc 4:",
        "end 0 0000000000000000\n",
        std::string(100000, 'x'),
    };
    {
        Prefs::Store s(file_);
        for (std::size_t i = 0; i < texts.size(); ++i)
        {
            // Each text is used once as a key and once as a value: key i holds text i + 1, and the
            // last key wraps round to the first text.
            s.SetString(texts[i], texts[(i + 1) % texts.size()]);
        }
        ASSERT_TRUE(s.Save());
    }
    // Created before the reload so that it catches what Load prints. A clean load must print
    // nothing.
    TestSupport::ConsoleRecorder console;
    const Prefs::Store s = Reloaded();
    EXPECT_TRUE(console.lines.empty());
    ASSERT_EQ(texts.size(), s.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
    {
        EXPECT_TRUE(s.HasKey(texts[i]));
        EXPECT_EQ(texts[(i + 1) % texts.size()], s.GetString(texts[i], "missing"));
    }
}

TEST_F(PrefsStore, NumbersRoundTripExactly)
{
    const int ints[] = {0, -1, 1, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
    const float floats[] = {0.1f,
                            -0.0f,
                            1.5e-5f,
                            3.4028235e38f,
                            std::numeric_limits<float>::denorm_min(),
                            1.7e12f,
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()};
    {
        Prefs::Store s(file_);
        for (int i = 0; i < 5; ++i)
        {
            s.SetInt("i" + std::to_string(i), ints[i]);
        }
        // The bounds 5 and 8 are the lengths of the two arrays; change them together, here and in
        // the loops that read back.
        for (int i = 0; i < 8; ++i)
        {
            s.SetFloat("f" + std::to_string(i), floats[i]);
        }
        s.SetFloat("nan", std::nanf(""));
        ASSERT_TRUE(s.Save());
    }
    const Prefs::Store s = Reloaded();
    for (int i = 0; i < 5; ++i)
    {
        // The default 42 is in neither array, so a lost key cannot pass for a stored value.
        EXPECT_EQ(ints[i], s.GetInt("i" + std::to_string(i), 42));
    }
    for (int i = 0; i < 8; ++i)
    {
        const float back = s.GetFloat("f" + std::to_string(i), 42.0f);
        EXPECT_EQ(floats[i], back);
        // Needed for -0.0, which compares equal to 0.0.
        EXPECT_EQ(std::signbit(floats[i]), std::signbit(back));
    }
    EXPECT_TRUE(std::isnan(s.GetFloat("nan", 0.0f)));
}

TEST_F(PrefsStore, KeysHoldOneTypeAndMissingKeysGiveDefaults)
{
    Prefs::Store s(file_);
    EXPECT_EQ(7, s.GetInt("absent", 7));
    EXPECT_EQ(2.5f, s.GetFloat("absent", 2.5f));
    EXPECT_EQ("dflt", s.GetString("absent", "dflt"));
    EXPECT_FALSE(s.HasKey("absent"));

    s.SetInt("k", 3);
    EXPECT_EQ(3, s.GetInt("k"));
    // The key holds an int, so asking for another type gives the default; 3 is not converted to
    // 3.0.
    EXPECT_EQ(9.0f, s.GetFloat("k", 9.0f));
    EXPECT_EQ("d", s.GetString("k", "d"));
    // Setting replaces the type along with the value, so the int is gone.
    s.SetString("k", "text");
    EXPECT_EQ(-1, s.GetInt("k", -1));
    EXPECT_EQ("text", s.GetString("k"));
    s.SetFloat("k", 0.25f);
    EXPECT_EQ(0.25f, s.GetFloat("k"));

    s.DeleteKey("k");
    EXPECT_FALSE(s.HasKey("k"));
    // Deleting an absent key does nothing and is no error.
    s.DeleteKey("never there");
    s.SetInt("a", 1);
    s.SetInt("b", 2);
    s.DeleteAll();
    EXPECT_EQ(0u, s.size());
    ASSERT_TRUE(s.Save());
    // An empty store must also save and load, and must not bring back older values.
    EXPECT_EQ(0u, Reloaded().size());
}

TEST_F(PrefsStore, UnsavedChangesAreNotOnDisk)
{
    Prefs::Store s(file_);
    s.SetInt("saved", 1);
    ASSERT_TRUE(s.Save());
    s.SetInt("unsaved", 2);
    const Prefs::Store back = Reloaded();
    EXPECT_TRUE(back.HasKey("saved"));
    EXPECT_FALSE(back.HasKey("unsaved"));
}

TEST_F(PrefsStore, DamagedFileIsReportedAndSetAsideNotEmptied)
{
    std::string good;
    {
        Prefs::Store s(file_);
        s.SetInt("coins", 12345);
        s.SetString("name", "sniper");
        ASSERT_TRUE(s.Save());
        good = ReadFile(file_);
    }
    std::string flipped = good;
    // 12345 becomes 92345, still a well-formed number, so checking the syntax alone could not
    // notice the change.
    flipped[flipped.find("12345")] = '9';
    // Foreign text, a file cut in half, one missing just its last byte, a changed digit, an extra
    // record after the end, and a file of zero bytes. The last must count as damage too, unlike a
    // file that does not exist.
    const std::string damagedFiles[] = {
        "garbage that is not a preference file",
        good.substr(0, good.size() / 2),
        good.substr(0, good.size() - 1),
        flipped,
        good + "i 1:x 1\n",
        "",
    };
    for (const auto& bytes : damagedFiles)
    {
        // Clears the copy set aside in the previous round, so that each round finds the plain
        // ".damaged" name free.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        WriteFile(file_, bytes);
        TestSupport::ConsoleRecorder console;
        Prefs::Store s = Reloaded();
        EXPECT_EQ(0u, s.size());
        EXPECT_TRUE(console.ContainsError("[ERROR]")) << bytes;
        EXPECT_TRUE(console.ContainsError("damaged")) << bytes;
        // Damaged data is moved, not copied or deleted: the old path is free and the bytes survive
        // unchanged under the new name.
        EXPECT_FALSE(fs::exists(file_));
        ASSERT_TRUE(fs::exists(fs::path(file_.string() + ".damaged")));
        EXPECT_EQ(bytes, ReadFile(file_.string() + ".damaged"));

        // A later save starts a fresh file and leaves the damaged copy alone.
        s.SetInt("fresh", 1);
        ASSERT_TRUE(s.Save());
        EXPECT_EQ(1, Reloaded().GetInt("fresh"));
        EXPECT_EQ(bytes, ReadFile(file_.string() + ".damaged"));
    }
}

TEST_F(PrefsStore, SecondDamagedFileDoesNotReplaceTheFirstCopy)
{
    TestSupport::ConsoleRecorder console;
    WriteFile(file_, "first damage");
    Reloaded();
    WriteFile(file_, "second damage");
    // The first reload moved its file away, so this one meets an occupied ".damaged" name and must
    // take the next free one.
    Reloaded();
    EXPECT_EQ("first damage", ReadFile(file_.string() + ".damaged"));
    EXPECT_EQ("second damage", ReadFile(file_.string() + ".damaged.1"));
}

TEST_F(PrefsStore, LeftoverTempFileFromACrashIsIgnored)
{
    {
        Prefs::Store s(file_);
        s.SetInt("v", 1);
        ASSERT_TRUE(s.Save());
    }
    // Imitates a save that died before its temporary file replaced the real one. Load must read
    // only the real file, and the later Save must cope with the leftover.
    WriteFile(file_.string() + ".tmp", "half a save");
    TestSupport::ConsoleRecorder console;
    Prefs::Store s = Reloaded();
    EXPECT_EQ(1, s.GetInt("v"));
    EXPECT_TRUE(console.lines.empty());
    s.SetInt("v", 2);
    ASSERT_TRUE(s.Save());
    EXPECT_EQ(2, Reloaded().GetInt("v"));
}

TEST_F(PrefsStore, FailedSaveIsReportedAndKeepsValuesInMemory)
{
    // A regular file stands where a folder is needed, so the save fails even for a user whom file
    // permissions would not stop.
    WriteFile(folder_ / "not-a-folder", "x");
    Prefs::Store s(folder_ / "not-a-folder" / "preferences.dat");
    s.SetInt("v", 5);
    TestSupport::ConsoleRecorder console;
    EXPECT_FALSE(s.Save());
    EXPECT_TRUE(console.ContainsError("[ERROR]Prefs: cannot save"));
    EXPECT_EQ(5, s.GetInt("v"));
}

// A child saves in a tight loop and is killed at arbitrary moments; every time, the file on
// disk must load cleanly and hold one complete generation of values.
TEST_F(PrefsStore, KillDuringSaveLeavesTheLastCompleteValues)
{
    constexpr int kKeys = 200;
    // 200 strings of over 2000 bytes make each save about 400 KB, long enough for the kill to have
    // a fair chance of landing inside one.
    const std::string filler(2000, 'z');
    {
        Prefs::Store s(file_);
        // The child never writes this key, so it shows that untouched values survive as well.
        s.SetString("stable", "kept");
        s.SetInt("generation", 0);
        for (int k = 0; k < kKeys; ++k)
        {
            s.SetInt("k" + std::to_string(k), 0);
        }
        ASSERT_TRUE(s.Save());
    }
    int lastSeen = 0;
    for (int round = 0; round < 6; ++round)
    {
        int pipeFds[2];
        ASSERT_EQ(0, ::pipe(pipeFds));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            ::close(pipeFds[0]);
            Prefs::Store s(file_);
            s.Load();
            // Continues from the generation on disk, so the numbers keep rising across rounds.
            for (int gen = s.GetInt("generation") + 1;; ++gen)
            {
                s.SetInt("generation", gen);
                for (int k = 0; k < kKeys; ++k)
                {
                    s.SetInt("k" + std::to_string(k), gen);
                    s.SetString("s" + std::to_string(k), filler + std::to_string(gen));
                }
                // Leaves through _exit, which skips destructors and exit handlers, so the child
                // never runs the fixture's TearDown on the folder the parent still uses.
                if (!s.Save())
                {
                    ::_exit(3);
                }
                const char tick = 1;
                // Sent just after Save has succeeded, so each byte the parent reads stands for one
                // complete generation.
                if (::write(pipeFds[1], &tick, 1) != 1)
                {
                    ::_exit(4);
                }
            }
        }
        ::close(pipeFds[1]);
        // Let the child finish a few saves (a different number each round), then kill it
        // while it is most likely inside the next one.
        for (int i = 0; i <= round; ++i)
        {
            char tick = 0;
            // Blocks until a save is done. The parent has closed its own write end, so if the
            // child dies early, read returns 0 and the test fails instead of hanging.
            ASSERT_EQ(1, ::read(pipeFds[0], &tick, 1));
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(pipeFds[0]);
        // Checked after waitpid, so the child can no longer touch the file. An exit code here
        // means it stopped by itself: 3 for a failed save, 4 for a failed write to the pipe.
        ASSERT_TRUE(WIFSIGNALED(status)) << "child exited with " << WEXITSTATUS(status);

        TestSupport::ConsoleRecorder console;
        const Prefs::Store s = Reloaded();
        // The streamed text is evaluated just when the check fails, and then there is a first line
        // to show.
        EXPECT_TRUE(console.lines.empty()) << console.lines.front().text;
        EXPECT_EQ("kept", s.GetString("stable"));
        const int gen = s.GetInt("generation", -1);
        // Each tick read proves one more generation: with lastSeen 3 in round 2, three ticks mean
        // that 6 was saved. The child may have run further before the kill, hence at least and not
        // equal.
        EXPECT_GE(gen, lastSeen + round + 1);
        for (int k = 0; k < kKeys; ++k)
        {
            // All keys must carry the same generation; a mix would mean that an old and a new save
            // had been blended.
            ASSERT_EQ(gen, s.GetInt("k" + std::to_string(k), -1));
            ASSERT_EQ(filler + std::to_string(gen), s.GetString("s" + std::to_string(k)));
        }
        lastSeen = gen;
    }
}

TEST_F(PrefsStore, ProcessWideStoreFollowsItsFolderAndReloads)
{
    Prefs::SetFolder(folder_);
    EXPECT_EQ(file_, Prefs::FilePath());
    // The store is shared by the process and may hold values from earlier use, so start from
    // nothing.
    Prefs::DeleteAll();
    Prefs::SetInt("autoZoomToggle", 0);
    Prefs::SetFloat("notify", 1.5f);
    Prefs::SetString("obbdownloadedbuild", "1.2.3");
    ASSERT_TRUE(Prefs::Save());
    Prefs::SetInt("unsaved", 1);

    // Reads the file again and drops what was set after the last Save.
    Prefs::Reload();
    EXPECT_FALSE(Prefs::HasKey("unsaved"));
    EXPECT_EQ(0, Prefs::GetInt("autoZoomToggle", 1));
    EXPECT_EQ(1.5f, Prefs::GetFloat("notify"));
    EXPECT_EQ("1.2.3", Prefs::GetString("obbdownloadedbuild"));
    Prefs::DeleteKey("notify");
    EXPECT_FALSE(Prefs::HasKey("notify"));

    const fs::path other = folder_ / "other";
    // Nothing has been saved in this folder, so the store must be empty and not carry values over
    // from the old one.
    Prefs::SetFolder(other);
    EXPECT_FALSE(Prefs::HasKey("autoZoomToggle"));
    Prefs::SetFolder(folder_);
    // The value comes back from the file saved above, since the switch had emptied the store.
    EXPECT_TRUE(Prefs::HasKey("autoZoomToggle"));
    // The process-wide store outlives this test, so point it away from the folder before TearDown
    // deletes it.
    Prefs::SetFolder({});
}

}  // namespace
