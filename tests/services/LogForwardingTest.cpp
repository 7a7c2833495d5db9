// Log forwarding over a live session: console lines reach the server as "kv4log".
#include <gtest/gtest.h>

#include "foundation/Debug.h"
#include "foundation/LogCollector.h"
#include "services/Keychain.h"
#include "services/MessengerFixture.h"
#include "support/TapConnection.h"

using Kv4::LogCollector;

namespace
{
// Puts a recording tap between the messenger and the in-process server, so the tests can look at
// the frames themselves instead of relying on what the server makes of them.
class LogForwarding : public TestSupport::MessengerFixture
{
protected:
    void StartSession()
    {
        auto host = std::make_shared<HoldoutServer::InProcessConnection>(*core_, "127.0.0.1");
        tap_ = std::make_shared<TestSupport::TapConnection>(host);
        host_ = host;
        Kv4::ServerMessenger& m = StartMessenger(tap_);
        collector_ = services_->AddComponent<LogCollector>();
        // The collector counts errors in the same statistics object that the messenger was given
        // in StartMessenger, which is how the counts end up inside the frames.
        collector_->SetClientStats(stats_);
        ASSERT_TRUE(RunUntil([&] { return m.connected(); }));
    }
    void TearDown() override
    {
        // The user id source is static and outlives the fixture, so it is cleared here to keep one
        // test's id out of the next.
        LogCollector::SetUserIdSource({});
        MessengerFixture::TearDown();
    }
    std::shared_ptr<HoldoutServer::InProcessConnection> host_;
    std::shared_ptr<TestSupport::TapConnection> tap_;
    LogCollector* collector_ = nullptr;
};
}  // namespace

TEST_F(LogForwarding, ErrorLineArrivesOnceWithoutItsPrefix)
{
    StartSession();
    RunFor(0.5);
    const std::size_t before = tap_->Frames("kv4log").size();  // the in-process server's own lines
    LogCollector::SetUserIdSource([] { return std::string("u-42"); });
    Kv4::Debug::LogError("disk \"full\"\nagain");
    Kv4::Debug::LogError("disk \"full\"\nagain");  // a repeat is not sent
    Engine::Console::Write(Engine::LogLevel::Error, "raw engine error");
    Kv4::Debug::Info("ready");
    Engine::Console::Write(Engine::LogLevel::Log, "plain line");
    Engine::Console::Write(Engine::LogLevel::Warning, "/ignored warning");
    RunFor(0.5);
    auto frames = tap_->Frames("kv4log");
    frames.erase(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(before));
    // Six lines were written and three arrive: the first error, the raw engine error and the info
    // line. The repeated error, the plain log line and the warning starting with a slash are held
    // back.
    ASSERT_EQ(frames.size(), 3u);
    // The text is escaped twice while the fields around it are not: a quote becomes \" and then
    // \\\", and a newline becomes \n and then \\n.
    EXPECT_NE(frames[0].find(R"("type":"Error","text":"disk \\\"full\\\"\\nagain")"), std::string::npos)
        << frames[0];
    EXPECT_NE(frames[0].find(R"("uid":"u-42","tpError":false)"), std::string::npos);
    EXPECT_NE(frames[0].find(R"("noreply":true)"), std::string::npos);
    EXPECT_NE(frames[1].find(R"("text":"raw engine error")"), std::string::npos);
    // Lines written straight to the engine console are marked with tpError true; those that went
    // through Kv4::Debug carry false, as in frame 0.
    EXPECT_NE(frames[1].find(R"("tpError":true)"), std::string::npos);
    EXPECT_NE(frames[2].find(R"("type":"Log","text":"[INFO]ready")"), std::string::npos);
    // Each error is counted in the statistics, which ride on the next request.
    EXPECT_NE(frames[0].find(R"(["client_error",1,""])"), std::string::npos);
    EXPECT_NE(frames[1].find(R"(["client_error",1,""])"), std::string::npos);
    // An info line adds no error count, so its frame has no statistics to carry.
    EXPECT_EQ(frames[2].find("stats"), std::string::npos);
}

TEST_F(LogForwarding, ForwardedLinesNeverCarryTokenOrSalt)
{
    // Stored before the session starts, so the handshake and all later traffic run with this token
    // in place.
    Kv4::Keychain::Set("token", "tok-SECRET-991");
    StartSession();
    // A session with the usual traffic and faults: errors, a failing command, a reconnection.
    Kv4::Debug::LogError("something failed");
    messenger_->Send("fail", nullptr, [](const std::string&, const Kv4::ParseNode::List&) {});
    messenger_->Send("nosuchcommand", nullptr, [](const std::string&, const Kv4::ParseNode::List&) {});
    core_->CloseAfterFrames(1);
    RunFor(1);
    core_->CloseAfterFrames(0);
    RunFor(10);
    const auto frames = tap_->Frames("kv4log");
    // Without at least one frame the loop below would pass without checking anything.
    ASSERT_FALSE(frames.empty());
    for (const auto& f : frames)
    {
        EXPECT_EQ(f.find("tok-SECRET-991"), std::string::npos) << f;
        EXPECT_EQ(f.find(BuildVersion::requestSalt()), std::string::npos) << f;
    }
    for (const auto& line : console_.lines)
    {
        EXPECT_EQ(line.text.find("tok-SECRET-991"), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find(BuildVersion::requestSalt()), std::string::npos) << line.text;
    }
}

TEST(LogCollectorHash, ExceptionLinesCarryTheHashOfTheStacksFirstLine)
{
    // 32-bit wrapping arithmetic over UTF-16 units; a NUL unit ends it.
    EXPECT_EQ(LogCollector::LineHash(""), 5381u + 5381u * 1566083941u);
    // The first unit goes into the first half: 5381 * 33 = 177573, and XOR with 'a' (97) gives
    // 177604. The second half stays at 5381 because there is no second unit.
    const std::uint32_t a = (5381u * 33u) ^ 'a';
    EXPECT_EQ(LogCollector::LineHash("a"), a + 5381u * 1566083941u);
    // The explicit length 5 keeps the NUL inside the string; without it the constructor would stop
    // at "ab" and the comparison would prove nothing.
    EXPECT_EQ(LogCollector::LineHash(std::string("ab\0cd", 5)), LogCollector::LineHash("ab"));
}
