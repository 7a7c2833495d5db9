// The analytics reporter against the stand-in server: what waits for readiness, the order the
// service receives events in, the session fields, and the events file the service keeps.

#include <algorithm>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "meta/MetaAnalytics.h"
#include "meta/ProfileServerFixture.h"
#include "platform/analytics/Analytics.h"
#include "platform/engine/GameObject.h"
#include "platform/json/Json.h"

namespace
{
using Analytics::Service;

// Checks which events the analytics service receives, in what order and with which session fields.
// An event reported too early waits in MetaAnalytics::queued(); once the reporter is ready it
// moves to Service::sent(), and the service writes it to a file if it was given one. Readiness
// needs both a started service and a signed-in client, so the tests supply one without the other
// to see what stays queued. The helpers reduce events and file lines to names, so whole sequences
// can be compared.
std::vector<std::string> SentNames()
{
    std::vector<std::string> names;
    for (const Analytics::Event& e : Service::sent())
    {
        names.push_back(e.name);
    }
    return names;
}

std::string Text(const Analytics::Event& e, const char* key)
{
    const Analytics::Value* v = e.Find(key);
    return v != nullptr && std::holds_alternative<std::string>(*v) ? std::get<std::string>(*v)
                                                                    : "<none>";
}

class AnalyticsReporterTest : public TestSupport::ProfileServerFixture
{
protected:
    void SetUp() override
    {
        ProfileServerFixture::SetUp();
        // A fresh device: no player from an earlier case.
        Kv4::Dataset::userUniqueId.clear();
        // The id and token are static and would carry over from an earlier test.
        Kv4::Dataset::userToken.clear();
    }

    std::filesystem::path EventsFile() const { return dir_ / "analytics" / "events.jsonl"; }

    // Keeps one entry per line: a line that does not parse, or has no text under "event", becomes
    // <bad> and is not skipped, so a damaged file cannot match the sent names. A missing file
    // gives an empty list.
    std::vector<std::string> FileNames() const
    {
        std::vector<std::string> names;
        std::ifstream in(EventsFile());
        std::string line;
        while (std::getline(in, line))
        {
            const std::optional<Json::Value> json = Json::Parse(line);
            const Json::Value* name = json ? json->Find("event") : nullptr;
            names.push_back(name != nullptr && name->GetString() ? *name->GetString() : "<bad>");
        }
        return names;
    }

    // Each call makes an object of its own, so calling it twice gives two reporters.
    MetaAnalytics& AddReporter()
    {
        return *Engine::GameObject::Create("Analytics")->AddComponent<MetaAnalytics>();
    }
};

TEST_F(AnalyticsReporterTest, EventsWaitForReadinessAndReachTheServiceInTheOrderReported)
{
    Service::Start(EventsFile(), 5);
    MetaAnalytics::ReportDownloadStart();  // before the reporter exists
    AddReporter();
    RunFor(1);
    // No services hub yet: everything waits.
    EXPECT_FALSE(MetaAnalytics::Ready());
    EXPECT_TRUE(Service::sent().empty());
    ASSERT_EQ(MetaAnalytics::queued().size(), 2u);
    EXPECT_EQ(MetaAnalytics::queued()[1].name, "analyticsInitialised");

    // Installed before the client starts, so that they are in place when the session begins.
    MetaAnalytics::InstallHooks();
    StartClient();
    ASSERT_TRUE(RunUntil([] { return MetaAnalytics::Ready(); }));
    // Reported once ready, so it needs no queue. It is the last event sent, and the one whose
    // session fields are checked below.
    MetaAnalytics::ReportWaveStart(0, 1);

    const std::vector<std::string> names = SentNames();
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(names[0], "downloadStart");
    EXPECT_EQ(names[1], "analyticsInitialised");
    // Only the first two places and the last are fixed; appStart may stand anywhere between, but
    // just once.
    const auto appStart = std::find(names.begin(), names.end(), "appStart");
    ASSERT_NE(appStart, names.end());
    EXPECT_EQ(names.back(), "waveStart");
    EXPECT_EQ(std::count(names.begin(), names.end(), "appStart"), 1);
    EXPECT_TRUE(MetaAnalytics::queued().empty());
    // The service wrote what it received, one line per event.
    EXPECT_EQ(FileNames(), names);

    const Analytics::Event& live = Service::sent().back();
    EXPECT_EQ(Text(live, "playerid"), user_->uniqueId);
    // The session is named by a tag that is not its secret id.
    EXPECT_EQ(Text(live, "clientSession"), MetaAnalytics::GetSessionTag());
    EXPECT_EQ(Text(live, "clientSession").size(), 16u);
    // The tag is the first 16 of the 32 hex digits of the session id's MD5, so it is the same
    // throughout a session without giving the id away.
    EXPECT_EQ(Text(live, "clientSession"),
              Kv4::Meta::ComputeMd5(messenger_->sessionId()).substr(0, 16));
    EXPECT_EQ(Text(live, "clientSession").find(messenger_->sessionId()), std::string::npos);
    EXPECT_EQ(Text(live, "build"), BuildVersion::stream() + "-" + BuildVersion::version());
    // Queued before the session existed, the first events still name no session.
    EXPECT_EQ(Text(Service::sent()[0], "clientSession"), "disconnected");
    // The fields are filled in when an event is reported, not when it is sent, so sending it after
    // sign-in does not add the player.
    EXPECT_EQ(Text(Service::sent()[0], "playerid"), "unknown");
}

// Service::Start is not called here, so a signed-in client alone must not make the reporter ready.
TEST_F(AnalyticsReporterTest, AServiceThatNeverInitialisesKeepsEveryEventQueued)
{
    AddReporter();
    StartClient();
    RunFor(5);
    EXPECT_FALSE(MetaAnalytics::Ready());
    EXPECT_TRUE(Service::sent().empty());
    ASSERT_FALSE(MetaAnalytics::queued().empty());
    EXPECT_EQ(MetaAnalytics::queued().front().name, "analyticsInitialised");
    EXPECT_FALSE(std::filesystem::exists(EventsFile()));
}

TEST_F(AnalyticsReporterTest, ASecondReporterIsReportedAndStillStartsUp)
{
    // Started without a file path, as this test reads only the list of sent events.
    Service::Start({}, 1);
    AddReporter();
    AddReporter();
    EXPECT_TRUE(console_.ContainsError("Too many MetaAnalytics instances"));
    StartClient();
    ASSERT_TRUE(RunUntil([] { return MetaAnalytics::Ready(); }));
    RunFor(1);
    const std::vector<std::string> names = SentNames();
    // One of each per reporter: the second is reported as an error but not shut out.
    EXPECT_EQ(std::count(names.begin(), names.end(), "analyticsInitialised"), 2);
    EXPECT_EQ(std::count(names.begin(), names.end(), "appStart"), 2);
}

}  // namespace
