/*
 * Checks that operator commands and start-up arguments have the effect they ask for. Command lines
 * are applied to a live core with one in-process client attached, and the result is read from the
 * core's flags, the client's last message or the answer text. Argument lists are parsed without a
 * core: settings change directly, while maintenance and faults come out as operator lines in the
 * syntax the first test applies. The shipped settings are checked on their own.
 */
#include "server/OperatorCommands.h"

#include <gtest/gtest.h>

#include "ServerTestSupport.h"
#include "server/InProcessHost.h"

using namespace HoldoutServer;

TEST(OperatorCommands, ConsoleLinesDriveTheSignalsAndFaults)
{
    ServerTest::LockedConsoleRecorder quiet;
    ServerSettings settings = ServerTest::ShippedSettings();
    settings.clientLogFile.clear();
    ServerCore core(settings);
    InProcessConnection c(core);
    ServerTest::Recorder r(c);
    // The client is connected before the first command, so there is a recorder to receive the
    // signals and one connection for stats to count.
    c.Connect();
    c.Send(ServerTest::Handshake(1, "", ServerTest::SaltFor(settings)));

    std::string answer;
    EXPECT_TRUE(ApplyOperatorCommand(core, "maintenance start", answer));
    EXPECT_TRUE(core.maintenance());
    EXPECT_EQ(r.Last(), "maintenance");
    // Extra spaces before, between and after the words must not change the command.
    EXPECT_TRUE(ApplyOperatorCommand(core, "  maintenance   end ", answer));
    EXPECT_FALSE(core.maintenance());
    EXPECT_TRUE(ApplyOperatorCommand(core, "tuning", answer));
    EXPECT_EQ(r.Last(), "tuning");
    EXPECT_TRUE(ApplyOperatorCommand(core, "refuse on", answer));
    EXPECT_TRUE(core.refusingConnections());
    EXPECT_TRUE(ApplyOperatorCommand(core, "stats", answer));
    // Refusing is still on here, yet the client that joined earlier is counted.
    EXPECT_NE(answer.find("connections=1"), std::string::npos) << answer;

    // Only acceptance is checked for these; delay takes one number or two.
    for (const char* good : {"upgrade 1.05", "upgrade off", "device-limit on", "delay 100",
                             "delay 100 3", "drop 2", "close-after 5", "help"})
    {
        EXPECT_TRUE(ApplyOperatorCommand(core, good, answer)) << good;
    }
    for (const char* bad : {"", "maintenance", "maintenance later", "delay -5", "delay x", "drop",
                            "refuse maybe", "device-limit", "reboot"})
    {
        EXPECT_FALSE(ApplyOperatorCommand(core, bad, answer)) << bad;
    }
}

TEST(OperatorCommands, ServeArgumentsOverrideSettingsAndQueueFaults)
{
    ServerTest::LockedConsoleRecorder quiet;
    ServeOptions options;
    std::string error;
    ASSERT_TRUE(ParseServeArguments(
        {"--address", "::1", "--port", "9001", "--plain", "--set", "serverVersion=2.0.0",
         "--maintenance", "--delay-replies", "50", "--close-after", "3"},
        options, error))
        << error;
    EXPECT_EQ(options.settings.address, "::1");
    EXPECT_EQ(options.settings.port, 9001);
    EXPECT_TRUE(options.settings.plain);
    EXPECT_EQ(options.settings.serverVersion, "2.0.0");
    // The lines keep the order of the arguments, and "--delay-replies 50" becomes "delay 50".
    EXPECT_EQ(options.operatorLines,
              (std::vector<std::string>{"maintenance start", "delay 50", "close-after 3"}));

    // 70000 is past 65535, the highest TCP port.
    const std::vector<std::vector<std::string>> bad = {{"--port"},
                                                       {"--port", "70000"},
                                                       {"--set", "noSuchKey=1"},
                                                       {"--drop-replies", "x"},
                                                       {"--bogus"}};
    for (const auto& args : bad)
    {
        // Fresh objects each round, so an error left by an earlier list cannot satisfy the check.
        ServeOptions o;
        std::string e;
        EXPECT_FALSE(ParseServeArguments(args, o, e)) << args[0];
        EXPECT_FALSE(e.empty());
    }
}

TEST(ServerSettings, ShippedFileHoldsTheSharedSecretAndSafeDefaults)
{
    const ServerSettings s = ServerTest::ShippedSettings();
    EXPECT_EQ(s.requestSecret.size(), 8u);
    EXPECT_EQ(s.address, "127.0.0.1");
    EXPECT_FALSE(s.plain);
    EXPECT_FALSE(s.certFile.empty());
}
