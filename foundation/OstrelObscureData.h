#pragma once
// The parametrised masked containers: a store of numbered 32-bit slots like ObscureData whose
// masking is set by three parameters and whose masked storage has a Base64 form, and the slot
// handles that read and update one slot of a shared store.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/ObscureSlots.h"

namespace Kv4
{
class CSVReader;
class ParseCsv;
}  // namespace Kv4

namespace Ostrel
{
class ObscureData : public ObscureSlots<ObscureData>
{
public:
    static constexpr int kDefaultWordsPerBlock = 8;
    static constexpr int kDefaultStride = 7;
    static constexpr std::int32_t kDefaultBitFlipMask = 0x3C5A96E1;

    ObscureData() : ObscureData(8) {}
    explicit ObscureData(int estimatedWordCapacity)
        : ObscureData(estimatedWordCapacity, kDefaultWordsPerBlock, kDefaultStride,
                      kDefaultBitFlipMask)
    {
    }
    // `wordsPerBlock` slots share a block, whose bytes are spread by `stride` (a stride with a
    // factor in common with the block's byte count is taken as 1); `bitFlipMask` is mixed into
    // every slot's bits.
    ObscureData(int estimatedWordCapacity, int wordsPerBlock, int stride, std::int32_t bitFlipMask);
    // The storage of a ToBase64 text with its slot count, read under the given parameters
    // (correctly only under those it was written with). Text that is not Base64 gives an empty
    // store, a count beyond the storage the slots it holds; both logged.
    ObscureData(std::string_view base64data, int stored, int wordsPerBlock, int stride,
                std::int32_t bitFlipMask);

    void Initialise(int estimatedWordCapacity);
    // A copy of the source's masked slots and its masking parameters; independent afterwards.
    void Initialise(const ObscureData& source);
    void Clear();

    // All the masked storage, the unused rest of the last block included.
    std::string ToBase64() const;

    int stored() const { return _stored; }
    int wordsPerBlock() const { return _wordsPerBlock; }
    int stride() const { return _stride; }
    std::int32_t bitFlipMask() const { return _bitFlipMask; }

private:
    friend class ObscureSlots<ObscureData>;
    static constexpr int _bytesPerWord = 4;

    void SetParameters(int wordsPerBlock, int stride, std::int32_t bitFlipMask);
    std::size_t Place(int slot, int byte) const;
    std::uint32_t MaskOf(int slot) const;
    int Append(std::uint32_t bits);
    void Write(int slot, std::uint32_t bits);
    std::uint32_t Read(int slot);

    int _stride = kDefaultStride;
    int _wordsPerBlock = kDefaultWordsPerBlock;
    std::int32_t _bitFlipMask = kDefaultBitFlipMask;
    int _bytesPerBlock = kDefaultWordsPerBlock * _bytesPerWord;
    std::vector<std::uint8_t> _data;
    int _stored = 0;
    std::array<std::uint8_t, 4> _cache{};
};

// One integer slot of a shared store, which must outlive the handle.
class ObscureInt
{
public:
    ObscureInt(ObscureData& data, std::int32_t initialValue)
        : slot(data.Add(initialValue)), data(&data)
    {
    }
    std::int32_t Value() const { return data->GetInt(slot); }
    void Value(std::int32_t v) { data->Update(slot, v); }
    operator std::int32_t() const { return Value(); }

    int slot;
    ObscureData* data;
};

// One float slot of a shared store, which must outlive the handle.
class ObscureFloat
{
public:
    ObscureFloat(ObscureData& data, float initialValue) : slot(data.Add(initialValue)), data(&data)
    {
    }
    float Value() const { return data->GetFloat(slot); }
    void Value(float v) { data->Update(slot, v); }
    operator float() const { return Value(); }

    int slot;
    ObscureData* data;
};

// Reads a table field into a new slot and answers it.
class ObscureDataHelper
{
public:
    static int ReadFloatSlot(ObscureData& data, Kv4::ParseCsv& csv);
    static int ReadIntSlot(ObscureData& data, Kv4::ParseCsv& csv);
    // The named column of the reader's row (empty when absent); an empty or malformed field
    // throws std::invalid_argument.
    static int ReadFloatSlot(ObscureData& data, const Kv4::CSVReader& csv,
                             std::string_view fieldName);
    static int ReadIntSlot(ObscureData& data, const Kv4::CSVReader& csv,
                           std::string_view fieldName);
};

}  // namespace Ostrel
