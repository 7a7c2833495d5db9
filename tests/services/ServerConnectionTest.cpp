/*
 * Drives the base class's listener lists through a transport whose calls turn straight into
 * events: Connect raises open, Send raises a message with the text it was given, Close raises
 * close and Error raises error. The tests register lambdas, make those calls and compare what the
 * lambdas recorded. Three run on one thread; the last edits the message list while a second thread
 * raises on it.
 */
#include "services/ServerConnection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// A transport that only raises events, to test the base's listener lists.
class BareConnection final : public Kv4::ServerConnection
{
public:
    void Connect() override { DoOpen(); }
    void Close() override { DoClose(); }
    void Send(const std::string& message) override { DoMessage(message); }
    bool IsOpen() override { return false; }
    bool IsClosed() override { return false; }
    bool IsConnecting() override { return false; }
    bool IsClosing() override { return false; }
    void Error(const std::string& e) { DoError(e); }
};
}  // namespace

TEST(ServerConnection, RaisingWithNoListenerDoesNothing)
{
    BareConnection c;
    c.Connect();
    c.Send("x");
    c.Error("e");
    c.Close();
    EXPECT_EQ(c.OnMessage().size(), 0u);
}

TEST(ServerConnection, ListenersAreCalledUntilRemoved)
{
    BareConnection c;
    std::vector<std::string> seen;
    const auto m = c.AddOnMessage([&](const std::string& t) { seen.push_back("m:" + t); });
    c.AddOnError([&](const std::string& t) { seen.push_back("e:" + t); });
    c.AddOnOpen([&] { seen.push_back("open"); });
    const auto close = c.AddOnClose([&] { seen.push_back("close"); });
    c.Connect();
    c.Send("a");
    c.Error("b");
    c.Close();
    c.RemoveOnMessage(m);
    c.RemoveOnClose(close);
    c.Send("gone");
    c.Close();
    EXPECT_EQ(seen, (std::vector<std::string>{"open", "m:a", "e:b", "close"}));
}

TEST(ServerConnection, ListenerMayRemoveItselfWhileTheEventIsRaised)
{
    BareConnection c;
    int calls = 0;
    Kv4::ServerConnection::ListenerHandle self = 0;
    // The lambda captures self by reference, so it sees the handle stored here; the assignment is
    // complete before the first Send runs the listener.
    self = c.AddOnMessage(
        [&](const std::string&)
        {
            ++calls;
            c.RemoveOnMessage(self);
        });
    int other = 0;
    c.AddOnMessage([&](const std::string&) { ++other; });
    c.Send("1");
    c.Send("2");
    EXPECT_EQ(calls, 1);
    // The second listener must still be reached in the raise during which the first one leaves the
    // list, so it counts both sends.
    EXPECT_EQ(other, 2);
}

TEST(ServerConnection, ListenersChangeSafelyWhileAnotherThreadRaises)
{
    BareConnection c;
    std::atomic<bool> stop{false};
    std::atomic<int> raised{0};
    c.AddOnMessage([&](const std::string&) { ++raised; });
    std::thread raiser(
        [&]
        {
            while (!stop)
            {
                c.Send("x");
            }
        });
    // Keep changing the list until the raiser has demonstrably run alongside the changes.
    for (int i = 0; i < 2000 || raised.load() < 100; ++i)
    {
        c.RemoveOnMessage(c.AddOnMessage([](const std::string&) {}));
    }
    stop = true;
    // The thread uses c, stop and raised by reference, so it has to end before they go out of
    // scope.
    raiser.join();
    EXPECT_EQ(c.OnMessage().size(), 1u);
    EXPECT_GT(raised.load(), 0);
}
