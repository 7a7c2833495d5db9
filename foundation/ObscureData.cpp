/*
 * Keeps numbered 32-bit values masked in a byte vector built of eight-slot blocks. Append grows
 * the vector and passes the bits to Write, which masks, rotates and scatters them; Read gathers
 * the bytes and undoes those steps in reverse. Each mask comes from the store's key and the slot
 * number, so the key must stay the same while slots hold values.
 */
#include "foundation/ObscureData.h"

#include <bit>
#include <cstring>
#include <random>

#include "foundation/ParseCsv.h"

namespace
{
std::uint32_t FreshKey()
{
    // Masks come from their own source: drawing them from the engine's shared generator would
    // change every random sequence of the game whenever a record loads.
    thread_local std::mt19937 gen{std::random_device{}()};
    return static_cast<std::uint32_t>(gen());
}

constexpr std::size_t kBytesPerBlock = ObscureData::kSlotsPerBlock * 4;
}  // namespace

void ObscureData::Initialise(int estimatedWordCapacity)
{
    _data.clear();
    // An estimate of 20 gives 20 / 8 + 1 = 3 blocks, 96 bytes. This only reserves room: the size
    // stays 0 until Append grows it.
    const int blocks = (estimatedWordCapacity > 0 ? estimatedWordCapacity : 1) / kSlotsPerBlock + 1;
    _data.reserve(static_cast<std::size_t>(blocks) * kBytesPerBlock);
    _stored = 0;
    _key = FreshKey();
}

void ObscureData::Initialise(const ObscureData& source)
{
    _data = source._data;
    _stored = source._stored;
    // The copied bytes can be unmasked only with the key they were written under.
    _key = source._key;
}

void ObscureData::Clear()
{
    _data.clear();
    _stored = 0;
}

std::uint32_t ObscureData::MaskOf(int slot) const
{
    std::uint32_t x = _key ^ (static_cast<std::uint32_t>(slot) * 0x9E3779B9u);
    x ^= x >> 16;
    x *= 0x85EBCA6Bu;
    x ^= x >> 13;
    return x;
}

// The four bytes of a slot are spread over its block, one per quarter, so no slot's bytes sit
// together.
void ObscureData::Write(int slot, std::uint32_t bits)
{
    // The rotation is 1 to 31 bits, never 0: slot 30 turns by 31, slot 31 by 1.
    const std::uint32_t masked = std::rotl(bits ^ MaskOf(slot), (slot % 31) + 1);
    const std::size_t base = static_cast<std::size_t>(slot / kSlotsPerBlock) * kBytesPerBlock;
    const std::size_t lane = static_cast<std::size_t>(slot % kSlotsPerBlock);
    for (std::size_t b = 0; b < 4; ++b)
    {
        // Slot 10 is lane 2 of block 1, so its bytes land at 34, 42, 50 and 58.
        _data[base + b * kSlotsPerBlock + lane] = static_cast<std::uint8_t>(masked >> (8 * b));
    }
}

std::uint32_t ObscureData::Read(int slot)
{
    const std::size_t base = static_cast<std::size_t>(slot / kSlotsPerBlock) * kBytesPerBlock;
    const std::size_t lane = static_cast<std::size_t>(slot % kSlotsPerBlock);
    for (std::size_t b = 0; b < 4; ++b)
    {
        _cache[b] = _data[base + b * kSlotsPerBlock + lane];
    }
    std::uint32_t masked = 0;
    for (std::size_t b = 0; b < 4; ++b)
    {
        masked |= static_cast<std::uint32_t>(_cache[b]) << (8 * b);
    }
    _cache.fill(0);
    return std::rotr(masked, (slot % 31) + 1) ^ MaskOf(slot);
}

int ObscureData::Append(std::uint32_t bits)
{
    const int slot = _stored;
    if (static_cast<std::size_t>(slot / kSlotsPerBlock + 1) * kBytesPerBlock > _data.size())
    {
        // Slots are numbered without gaps, so one more block is enough: slot 8 is the first to
        // need 64 bytes.
        _data.resize(_data.size() + kBytesPerBlock);
    }
    ++_stored;
    Write(slot, bits);
    return slot;
}

int ObscureDataHelper::ReadFloatSlot(ObscureData& data, Kv4::ParseCsv& csv)
{
    return ReadObscureSlot<float>(data, csv);
}

int ObscureDataHelper::ReadIntSlot(ObscureData& data, Kv4::ParseCsv& csv)
{
    return ReadObscureSlot<std::int32_t>(data, csv);
}
