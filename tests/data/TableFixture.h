#pragma once
// A temporary assets folder for table tests: tables are written as files and read back
// through the resource layer, as the game reads its built-in ones.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/engine/Paths.h"
#include "support/ConsoleRecorder.h"

namespace TestSupport
{
class TableFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = std::filesystem::temp_directory_path() /
                (std::string("holdout-tables-") + info->test_suite_name() + "-" + info->name());
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "tables");
        Engine::SetAssetsFolder(root_);
    }
    void TearDown() override
    {
        Engine::SetAssetsFolder({});
        std::filesystem::remove_all(root_);
    }
    void WriteTable(const std::string& name, const std::string& text)
    {
        std::ofstream(root_ / "tables" / (name + ".csv"), std::ios::binary) << text;
    }
    // The number of error lines recorded so far.
    std::size_t ErrorCount() const
    {
        std::size_t n = 0;
        for (const auto& l : console_.lines)
        {
            n += l.level == Engine::LogLevel::Error ? 1 : 0;
        }
        return n;
    }

    std::filesystem::path root_;
    ConsoleRecorder console_;
};

}  // namespace TestSupport
