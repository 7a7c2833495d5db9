#pragma once
// Table tests of the meta-game definitions: a temporary assets folder, a text source that
// answers "volume/key" for lookups and "key|arg|arg" for formatted texts, and the SKU registry
// emptied around each test (it otherwise lives for the whole process).

#include <string>

#include "TableFixture.h"
#include "data/MetaText.h"
#include "data/Skus.h"

namespace TestSupport
{
inline std::string RecordedText(std::string_view volume, std::string_view key)
{
    return std::string(volume) + "/" + std::string(key);
}

inline std::string RecordedFormat(std::string_view, std::string_view key,
                                  std::span<const Engine::FormatArg> args)
{
    std::string out(key);
    for (const auto& a : args)
    {
        out += "|" + Engine::ToText(a);
    }
    return out;
}

class MetaFixture : public TableFixture
{
protected:
    void SetUp() override
    {
        TableFixture::SetUp();
        Constants::Currencies::Clear();
        Constants::MetaText::SetSource(&RecordedText, &RecordedFormat);
    }
    void TearDown() override
    {
        Constants::MetaText::SetSource(nullptr, nullptr);
        Constants::Currencies::Clear();
        TableFixture::TearDown();
    }
};

}  // namespace TestSupport
