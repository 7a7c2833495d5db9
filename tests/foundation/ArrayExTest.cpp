/*
 * Pins the edge behaviour of the ArrayEx helpers: which element wins a tie, what an empty list or
 * a NaN gives, and what a removal leaves behind in its input. The tests build small literal lists
 * and compare whole results, so a change of order shows as well as a change of content. One helper
 * builds items named after their position, which makes equal quantities distinguishable. The
 * shuffle test draws from the engine's shared random state, so it seeds that state once for the
 * predicted draws and again for the real call.
 */
#include "foundation/ArrayEx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Random.h"

namespace
{
struct Item
{
    std::string name;
    float q = 0;
};
using ItemPtr = std::shared_ptr<Item>;

// Names count up from i0 in list order, so a test can tell which of two equal quantities was
// picked.
std::vector<ItemPtr> Items(std::initializer_list<float> qs)
{
    std::vector<ItemPtr> out;
    int k = 0;
    for (const float q : qs)
    {
        out.push_back(std::make_shared<Item>(Item{"i" + std::to_string(k++), q}));
    }
    return out;
}
}  // namespace

TEST(ArrayEx, WithMaxAndWithMinTakeTheLastOfEqualQuantities)
{
    const auto a = Items({3, 7, 7});
    EXPECT_EQ(ArrayEx::WithMax(a, [](const ItemPtr& i) { return i->q; })->name, "i2");
    // The two equal minima are at 0 and 1; the answer i1 shows that a later equal value replaces
    // the current best.
    const auto b = Items({2, 2, 5});
    EXPECT_EQ(ArrayEx::WithMin(b, [](const ItemPtr& i) { return i->q; })->name, "i1");
    EXPECT_EQ(ArrayEx::WithMax(std::vector<ItemPtr>{}, [](const ItemPtr& i) { return i->q; }),
              nullptr);
    // Every ordered comparison with NaN is false, so the 1 that follows does not displace i0.
    const auto nan = Items({std::nanf(""), 1});
    EXPECT_EQ(ArrayEx::WithMin(nan, [](const ItemPtr& i) { return i->q; })->name, "i0");
}

TEST(ArrayEx, WithMaxOverARangeIsClampedToTheList)
{
    const auto a = Items({9, 1, 2, 3, 4});
    const auto q = [](const ItemPtr& i) { return i->q; };
    EXPECT_EQ(ArrayEx::WithMax(a, 2, 10, q)->name, "i4");
    EXPECT_EQ(ArrayEx::WithMin(a, 2, 10, q)->name, "i2");
    // The second number is a length, applied before clamping: start -3 with length 4 covers
    // indices -3 to 0, of which only 0 exists. So i0 with its 9 is the answer, although i1 holds a
    // smaller value.
    EXPECT_EQ(ArrayEx::WithMin(a, -3, 4, q)->name, "i0");
    // Start 5 is already one past the last index, so the clamped range is empty and gives null.
    EXPECT_EQ(ArrayEx::WithMax(a, 5, 3, q), nullptr);
}

TEST(ArrayEx, MaxMinSumOnEmptyAndNaN)
{
    const std::vector<float> none;
    EXPECT_EQ(ArrayEx::Max(none, [](float v) { return v; }), -3.4028235e38f);
    EXPECT_EQ(ArrayEx::Min(none, [](float v) { return v; }), 3.4028235e38f);
    // The limit follows the type the selector returns, not the element type: the same empty float
    // list gives int limits here.
    EXPECT_EQ(ArrayEx::Max(none, [](float v) { return static_cast<int>(v); }), INT32_MIN);
    EXPECT_EQ(ArrayEx::Min(none, [](float v) { return static_cast<int>(v); }), INT32_MAX);
    // The NaN is passed over wherever it stands, leaving 1, 5 and -2 to be compared.
    const std::vector<float> some = {1, std::nanf(""), 5, -2};
    EXPECT_EQ(ArrayEx::Max(some, [](float v) { return v; }), 5.0f);
    EXPECT_EQ(ArrayEx::Min(some, [](float v) { return v; }), -2.0f);
    const std::vector<int> big = {INT32_MAX, 1};
    // INT32_MAX + 1 is expected to wrap round to INT32_MIN, not to saturate or widen.
    EXPECT_EQ(ArrayEx::Sum(big, [](int v) { return v; }), INT32_MIN);
    EXPECT_EQ(ArrayEx::Sum(none, [](float v) { return v; }), 0.0f);
}

TEST(ArrayEx, RemovalsAnswerNewArraysAndShiftTheInput)
{
    std::vector<std::string> a = {"a", "b", "c"};
    EXPECT_EQ(ArrayEx::RemoveAt(a, 1), (std::vector<std::string>{"a", "c"}));
    // The input keeps its length: c moves down one place and its old slot still holds a copy.
    // Callers must go on with the returned array.
    EXPECT_EQ(a, (std::vector<std::string>{"a", "c", "c"}));
    std::vector<std::string> b = {"a", "b", "c"};
    // The last element fills the hole instead of shifting the rest, so the order changes from a,
    // b, c to c, b.
    EXPECT_EQ(ArrayEx::RemoveAtLastSwap(b, 0), (std::vector<std::string>{"c", "b"}));
    EXPECT_EQ(b, (std::vector<std::string>{"c", "b", "c"}));
    std::vector<std::string> c = {"a", "b"};
    EXPECT_EQ(ArrayEx::Remove(c, std::string("z")), c);
    EXPECT_EQ(ArrayEx::Remove(c, std::string("a")), (std::vector<std::string>{"b"}));
    std::vector<int> d = {1, 2, 3};
    EXPECT_EQ(ArrayEx::RemoveLastSwap(d, 1), (std::vector<int>{3, 2}));
    EXPECT_EQ(ArrayEx::Insert(std::vector<int>{1, 3}, 1, 2), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(ArrayEx::Add(std::vector<int>{1}, 2), (std::vector<int>{1, 2}));
    EXPECT_EQ(ArrayEx::AddAll(std::vector<int>{1}, {2, 3}), (std::vector<int>{1, 2, 3}));
    // The removal above left d as 3, 2, 3, because the last element was copied over the removed 1.
    // Swapping the first two gives 2, 3, 3.
    ArrayEx::Swap(d, 0, 1);
    EXPECT_EQ(d, (std::vector<int>{2, 3, 3}));
    EXPECT_TRUE(ArrayEx::GetEmptyArray<int>().empty());
    // Both calls must give the same object, not merely two equal empty arrays.
    EXPECT_EQ(&ArrayEx::GetEmptyArray<int>(), &ArrayEx::GetEmptyArray<int>());
}

TEST(ArrayEx, SearchesWithDefaults)
{
    const std::vector<const char*> withNull = {"a", nullptr, "b"};
    // A search for null answers -1 even though index 1 holds a null.
    EXPECT_EQ(ArrayEx::IndexOf(withNull, static_cast<const char*>(nullptr)), -1);
    const std::vector<int> v = {4, 5, 6, 5};
    EXPECT_EQ(ArrayEx::IndexOf(v, 5), 1);
    EXPECT_EQ(ArrayEx::IndexOf(v, 9), -1);
    EXPECT_EQ(ArrayEx::IndexOf(v, [](int x) { return x > 5; }), 2);
    // Without a given default a miss yields 0, which looks the same as finding an element that is
    // 0.
    EXPECT_EQ(ArrayEx::Find(v, [](int x) { return x > 9; }), 0);
    // The middle argument is the default when the predicate takes one parameter, but the context
    // when it takes two, as in the next call. With both present the context comes first.
    EXPECT_EQ(ArrayEx::Find(v, -1, [](int x) { return x > 9; }), -1);
    EXPECT_EQ(ArrayEx::Find(v, 5, [](int x, int ctx) { return x > ctx; }), 6);
    EXPECT_EQ(ArrayEx::Find(v, 7, -2, [](int x, int ctx) { return x > ctx; }), -2);
    EXPECT_TRUE(ArrayEx::Contains(v, 6));
    EXPECT_TRUE(ArrayEx::ForAll(std::vector<int>{}, [](int) { return false; }));
    EXPECT_FALSE(ArrayEx::ForAny(std::vector<int>{}, [](int) { return true; }));
    EXPECT_TRUE(ArrayEx::Exists(v, [](int x) { return x == 4; }));
    EXPECT_EQ(ArrayEx::Where(v, [](int x) { return x == 5; }), (std::vector<int>{5, 5}));
    EXPECT_EQ(ArrayEx::Map(v, [](int x, int i) { return x * 10 + i; }),
              (std::vector<int>{40, 51, 62, 53}));
    EXPECT_TRUE(ArrayEx::IsInBounds(v, 3));
    EXPECT_FALSE(ArrayEx::IsInBounds(v, 4));
    EXPECT_FALSE(ArrayEx::IsInBounds(v, -1));
    EXPECT_TRUE(ArrayEx::IsNullOrEmpty(static_cast<const std::vector<int>*>(nullptr)));
}

TEST(ArrayEx, JoinStringsMarksNulls)
{
    const std::vector<const char*> a = {"a", nullptr, "b"};
    EXPECT_EQ(ArrayEx::JoinStrings(a, ","), "a,<null>,b");
    const std::vector<int> n = {1, 2};
    EXPECT_EQ(ArrayEx::JoinStrings(n, "; "), "1; 2");
    // The lambda builds a std::string from its argument, which is undefined for null, so null
    // elements must get their marker without reaching it.
    EXPECT_EQ(ArrayEx::JoinStrings(
                  a, [](const char* s) { return std::string(s) + "!"; }, "|"),
              "a!|<null>|b!");
}

TEST(ArrayEx, ShuffleDrawsFromTheTopDown)
{
    // Replays the draws by hand: a partner for index 2 out of 0 to 2, then one for index 1 out of
    // 0 to 1. Index 0 needs no draw. The upper bound of Range is exclusive, and the order of the
    // two calls matters because each advances the state.
    Engine::Random::InitState(42);
    const int j2 = Engine::Random::Range(0, 3);
    const int j1 = Engine::Random::Range(0, 2);
    std::vector<int> expected = {0, 1, 2};
    std::swap(expected[static_cast<std::size_t>(j2)], expected[2]);
    std::swap(expected[static_cast<std::size_t>(j1)], expected[1]);
    // Seeding again makes the shuffle see the same two draws.
    Engine::Random::InitState(42);
    std::vector<int> list = {0, 1, 2};
    ArrayEx::Shuffle(list);
    EXPECT_EQ(list, expected);

    std::vector<int> four = {1, 2, 3, 4};
    // The stale 9 must vanish, and a count of 10 is cut down to the 4 elements available.
    std::vector<int> dest = {9};
    EXPECT_EQ(ArrayEx::ShuffleAndCopy(four, dest, 10), 4);
    EXPECT_EQ(dest.size(), 4u);
    // A negative count comes back unchanged, while the destination is still emptied.
    EXPECT_EQ(ArrayEx::ShuffleAndCopy(four, dest, -2), -2);
    EXPECT_TRUE(dest.empty());
}
