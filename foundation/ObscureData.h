#pragma once
// A store of numbered 32-bit slots holding integers or floats, kept masked in memory. A
// definition record adds its numbers in a fixed order while it loads and reads them back by
// slot number. The containers only hide values; they do not detect changes.

#include <array>
#include <cstdint>
#include <vector>

#include "foundation/ObscureSlots.h"

namespace Kv4
{
class ParseCsv;
}

class ObscureData : public ObscureSlots<ObscureData>
{
public:
    static constexpr int kSlotsPerBlock = 8;

    // The caller must call one of the Initialise operations before anything else.
    ObscureData() = default;
    explicit ObscureData(int estimatedWordCapacity) { Initialise(estimatedWordCapacity); }

    void Initialise(int estimatedWordCapacity);
    // A copy of the source's masked slots; the two stores are independent afterwards.
    void Initialise(const ObscureData& source);
    void Clear();

    int stored() const { return _stored; }

private:
    friend class ObscureSlots<ObscureData>;
    int Append(std::uint32_t bits);
    void Write(int slot, std::uint32_t bits);
    std::uint32_t Read(int slot);
    std::uint32_t MaskOf(int slot) const;

    std::vector<std::uint8_t> _data;
    int _stored = 0;
    std::array<std::uint8_t, 4> _cache{};
    std::uint32_t _key = 0;
};

// Reads a table reader's next field into a new slot.
class ObscureDataHelper
{
public:
    static int ReadFloatSlot(ObscureData& data, Kv4::ParseCsv& csv);
    static int ReadIntSlot(ObscureData& data, Kv4::ParseCsv& csv);
};
