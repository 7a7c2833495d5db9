/*
 * Sends signals through SignalGrid to small recording receivers and checks who hears them, then
 * checks how SignalEvent stores a signal. The grid keeps one static list of receiver pointers per
 * class. Route delivers to the first receiver whose id matches, and RouteToAll to each match.
 * Receivers are not owned by the grid, so they must stay at their address while listed, and the
 * fixture empties the lists around each test.
 */
#include "foundation/SignalGrid.h"

#include <gtest/gtest.h>

#include <any>
#include <cstdint>
#include <functional>
#include <typeindex>
#include <vector>

#include "foundation/SignalEvent.h"

namespace
{
// A payload type declared only for these tests, used to show that a signal can carry more than an
// integer and that new types can be registered.
struct Affliction
{
    int step = 0;
};

// Two receiver classes with the same shape: their lists must stay apart.
template <int Tag>
class Receiver : public Signals
{
public:
    explicit Receiver(std::int16_t id) : id_(id) {}
    std::int16_t netID() const override { return id_; }
    void OnSignal(const IRoutable& signal) override
    {
        // Records the integer carried by the signal, or -1 when the payload is empty or of another
        // type.
        received.push_back(signal.payload().has_value() && signal.payload().type() == typeid(int)
                               ? std::any_cast<int>(signal.payload())
                               : -1);
        // Runs after the value is recorded, so a handler that changes the list, or removes its own
        // receiver, does not lose this delivery.
        if (onSignal)
        {
            onSignal();
        }
    }

    std::vector<int> received;
    std::function<void()> onSignal;

private:
    std::int16_t id_;
};
using Shooter = Receiver<0>;
using Zombie = Receiver<1>;

class SignalGridTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The lists outlive a test while the receivers are mostly locals of it, so pointers left
        // behind would dangle. Clearing before and after also shields these tests from other users
        // of the lists.
        SignalGrid::List<Shooter>().clear();
        SignalGrid::List<Zombie>().clear();
    }
    void TearDown() override { SetUp(); }
};

TEST_F(SignalGridTest, WarmUpCreatesAListWithRoomForSixteen)
{
    SignalGrid::WarmUp<Shooter>();
    EXPECT_TRUE(SignalGrid::List<Shooter>().empty());
    EXPECT_GE(SignalGrid::List<Shooter>().capacity(), 16u);
    std::vector<Shooter> many;
    // The grid stores the addresses of these elements. Without the reserve, growing the vector
    // would move them and leave the stored pointers invalid.
    many.reserve(40);
    for (int i = 0; i < 40; ++i)
    {
        many.emplace_back(static_cast<std::int16_t>(i));
        SignalGrid::Add(&many.back());
    }
    EXPECT_EQ(40u, SignalGrid::List<Shooter>().size());  // a growth hint, not a limit
    SignalGrid::Route<Shooter>(Routable(39, 5));
    EXPECT_EQ(std::vector<int>{5}, many[39].received);
}

TEST_F(SignalGridTest, RouteReachesOnlyTheFirstOfTwoWithTheSameId)
{
    Shooter first(4), second(4), other(5);
    SignalGrid::Add(&first);
    // Placed between the two matches to show that both kinds of delivery pass over a different id.
    SignalGrid::Add(&other);
    SignalGrid::Add(&second);
    SignalGrid::Route<Shooter>(Routable(4, 1));
    EXPECT_EQ(std::vector<int>{1}, first.received);
    EXPECT_TRUE(second.received.empty());
    EXPECT_TRUE(other.received.empty());

    SignalGrid::RouteToAll<Shooter>(Routable(4, 2));
    EXPECT_EQ((std::vector<int>{1, 2}), first.received);
    EXPECT_EQ(std::vector<int>{2}, second.received);
    EXPECT_TRUE(other.received.empty());
}

TEST_F(SignalGridTest, ListsArePerReceiverClass)
{
    Shooter shooter(7);
    Zombie zombie(7);
    SignalGrid::Add(&shooter);
    SignalGrid::Add(&zombie);
    SignalGrid::Route<Zombie>(Routable(7, 1));
    SignalGrid::RouteToAll<Shooter>(Routable(7, 2));
    EXPECT_EQ(std::vector<int>{1}, zombie.received);
    EXPECT_EQ(std::vector<int>{2}, shooter.received);
}

TEST_F(SignalGridTest, UnmatchedIdsAreDroppedAndRemovedReceiversHearNothing)
{
    Zombie a(1), b(1);
    SignalGrid::Route<Zombie>(Routable(1, 9));  // an empty list
    SignalGrid::Add(&a);
    SignalGrid::Add(&b);
    SignalGrid::Route<Zombie>(Routable(2, 9));
    EXPECT_TRUE(a.received.empty());

    SignalGrid::Remove(&a);
    SignalGrid::Remove(&a);  // a second remove changes nothing
    SignalGrid::Route<Zombie>(Routable(1, 3));
    EXPECT_TRUE(a.received.empty());
    // With a gone, b is the first receiver with id 1 and gets the signal.
    EXPECT_EQ(std::vector<int>{3}, b.received);
    EXPECT_EQ(1u, SignalGrid::List<Zombie>().size());
}

TEST_F(SignalGridTest, NegativeAndWrappedIdsMatchExactly)
{
    // 0x8001 becomes -32767 as a 16-bit value, so the ids on both sides must be compared as the
    // same signed type.
    Zombie neg(-1), high(static_cast<std::int16_t>(0x8001));
    SignalGrid::Add(&neg);
    SignalGrid::Add(&high);
    SignalGrid::Route<Zombie>(Routable(-1, 1));
    SignalGrid::Route<Zombie>(Routable(static_cast<std::int16_t>(0x8001), 2));
    EXPECT_EQ(std::vector<int>{1}, neg.received);
    EXPECT_EQ(std::vector<int>{2}, high.received);
}

TEST_F(SignalGridTest, HandlersMayChangeTheListDuringAWalk)
{
    Zombie a(3), b(3), c(3);
    // Allocated on the heap so that a handler can destroy it in the middle of a walk.
    Zombie* late = new Zombie(3);
    SignalGrid::Add(&a);
    SignalGrid::Add(late);
    SignalGrid::Add(&b);
    // a destroys `late` (which removes itself first) and adds c during the same walk.
    a.onSignal = [&]
    {
        SignalGrid::Remove(late);
        delete late;
        late = nullptr;
        SignalGrid::Add(&c);
    };
    // The walk must skip the deleted receiver, still reach b although the list has shifted, and
    // leave c, added on the way, for the next signal.
    SignalGrid::RouteToAll<Zombie>(Routable(3, 4));
    EXPECT_EQ(std::vector<int>{4}, a.received);
    EXPECT_EQ(std::vector<int>{4}, b.received);
    EXPECT_TRUE(c.received.empty());
    // Without this the second walk would run the handler again and add c twice.
    a.onSignal = nullptr;
    SignalGrid::RouteToAll<Zombie>(Routable(3, 5));
    EXPECT_EQ(std::vector<int>{5}, c.received);

    // Route stops at the receiver it reached, so a handler removing itself is harmless.
    b.onSignal = [&] { SignalGrid::Remove(&b); };
    // Leaves b ahead of c. The next Route reaches b, which removes itself, and the one after that
    // reaches c.
    SignalGrid::Remove(&a);
    SignalGrid::Route<Zombie>(Routable(3, 6));
    EXPECT_EQ((std::vector<int>{4, 5, 6}), b.received);
    SignalGrid::Route<Zombie>(Routable(3, 7));
    EXPECT_EQ((std::vector<int>{5, 7}), c.received);
}

TEST(SignalEvent, RecordsAndRebuildsTheSignal)
{
    const Routable original(12, Affliction{3});
    const SignalEvent ev(GameSignal::Thief, original);
    EXPECT_EQ(GameSignal::Thief, ev.sig);
    EXPECT_EQ(12, ev.netID);
    // Rebuilding from a copy shows that id and payload travel with the event.
    const SignalEvent copy = ev;
    const Routable rebuilt = copy.GetRoutable();
    EXPECT_EQ(12, rebuilt.netID());
    ASSERT_EQ(typeid(Affliction), rebuilt.payload().type());
    EXPECT_EQ(3, std::any_cast<Affliction>(rebuilt.payload()).step);
    // Pins the numbers, so an enumerator inserted ahead of these two is noticed.
    EXPECT_EQ(7, static_cast<int>(GameSignal::Thief));
    EXPECT_EQ(8, static_cast<int>(GameSignal::Drone));
}

TEST(SignalEvent, SerializableTypesStartWithTheIntegerAndAcceptAdditionsOnce)
{
    // A reference to the live list, so the additions below show through it.
    const auto& types = SignalEvent::SerializableSignalTypes();
    ASSERT_FALSE(types.empty());
    EXPECT_EQ(std::type_index(typeid(std::int32_t)), types.front());
    const std::size_t before = types.size();
    SignalEvent::AddSerializableSignalType<Affliction>();
    SignalEvent::AddSerializableSignalType<Affliction>();
    SignalEvent::AddSerializableSignalType<std::int32_t>();
    // Only the first Affliction adds an element: the second is a duplicate, and the integer was
    // there from the start.
    EXPECT_EQ(before + 1, types.size());
    EXPECT_EQ(std::type_index(typeid(Affliction)), types.back());
}

}  // namespace
