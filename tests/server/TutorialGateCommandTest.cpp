// "clear tutorial gate" on the stand-in: one bit per gate in the "tutorials" section, kept by
// the server alone.

#include <gtest/gtest.h>

#include "server/DatasetServiceFixture.h"
#include "server/ProfileCommands.h"

namespace ServerTest
{
namespace
{
// Clear sends one command and returns its error, empty when there is none; Mask then reads the
// stored cell directly from the service, past the reply.
class TutorialGateCommandTest : public DatasetServiceTest
{
protected:
    std::string Clear(int index, const std::string& params)
    {
        custom_ = params;
        const std::string error = Str(Exchange(Cmd("clear tutorial gate", index, "")), "error");
        return error == "<none>" ? std::string() : error;
    }
    std::int64_t Mask()
    {
        // A cell never written reads as 0. A value that is not an integer gives -1, which matches
        // none of the masks expected below.
        return service_->ReadCell(uid_, "tutorials", "clearedB")
            .value_or(Json::Value(0))
            .GetInt64()
            .value_or(-1);
    }
};

TEST_F(TutorialGateCommandTest, AGateSetsItsBitOnceAndABadGateIsRefused)
{
    ProfileCommands::Install(*service_, *core_);
    Session();
    NewPlayer();
    struct Case
    {
        const char* params;
        const char* error;
        std::int64_t mask;
    };
    // The cases build on each other: gate 2 gives 1 << 2 = 4, repeating it changes nothing, gate 1
    // adds 2 to make 6, and gate 31 adds the top bit. Refused gates leave that mask alone.
    const Case cases[] = {
        {"\"id\":2", "", 4},
        {"\"id\":2", "", 4},
        {"\"id\":1", "", 6},
        {"\"id\":31", "", 6 | (std::int64_t{1} << 31)},
        {"\"id\":-1", "ERR_BAD_REQUEST", 6 | (std::int64_t{1} << 31)},
        {"\"id\":32", "ERR_BAD_REQUEST", 6 | (std::int64_t{1} << 31)},
        {"\"id\":\"2\"", "ERR_BAD_REQUEST", 6 | (std::int64_t{1} << 31)},
        {"", "ERR_BAD_REQUEST", 6 | (std::int64_t{1} << 31)},
    };
    int index = 3;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.params);
        EXPECT_EQ(Clear(index++, c.params), c.error);
        // Compared as 32 bits, so bit 31 matches whether the cell holds it as a negative number or
        // a positive one.
        EXPECT_EQ(static_cast<std::uint32_t>(Mask()), static_cast<std::uint32_t>(c.mask));
    }
    // The client cannot write the mask itself.
    custom_ = "\"id\":3";
    // Gate 3 adds 8 to 6, giving 14 besides bit 31; the 1 sent for clearedB leaves no trace.
    Exchange(Cmd("clear tutorial gate", index, ",\"tutorials\":{\"clearedB\":1}"));
    EXPECT_EQ(static_cast<std::uint32_t>(Mask()),
              static_cast<std::uint32_t>(14 | (std::int64_t{1} << 31)));
}
}  // namespace
}  // namespace ServerTest
