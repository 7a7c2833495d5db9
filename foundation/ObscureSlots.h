#pragma once
// The typed face of a store of masked 32-bit slots: an integer is kept as its two's-complement
// bits and a float as its IEEE-754 single-precision bits, so one slot read through the other
// type gives the bit pattern reinterpreted. A store supplies Append, Write and Read of bits.

#include <bit>
#include <cstdint>

template <class Store>
class ObscureSlots
{
public:
    // Appends a slot and answers its number.
    int Add(std::int32_t val) { return store().Append(static_cast<std::uint32_t>(val)); }
    int Add(float val) { return store().Append(std::bit_cast<std::uint32_t>(val)); }
    void Update(int slot, std::int32_t val)
    {
        store().Write(slot, static_cast<std::uint32_t>(val));
    }
    void Update(int slot, float val) { store().Write(slot, std::bit_cast<std::uint32_t>(val)); }
    std::int32_t GetInt(int slot) { return static_cast<std::int32_t>(store().Read(slot)); }
    float GetFloat(int slot) { return std::bit_cast<float>(store().Read(slot)); }

private:
    Store& store() { return static_cast<Store&>(*this); }
};

// Reads a table reader's next field as T (with 0 as its default) into a new slot.
template <class T, class Store, class TableReader>
int ReadObscureSlot(Store& data, TableReader& csv)
{
    T v{};
    csv.Read(v);
    return data.Add(v);
}
