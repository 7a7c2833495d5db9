/*
 * Stores numbered 32-bit values masked and scattered over the bytes of fixed-size blocks, and can
 * export those bytes as Base64 and load them again. SetParameters fixes the block size, stride and
 * mask, which must be in place before slots are written and stay unchanged while they hold values.
 * Append, Write and Read all find their bytes through Place and their mask through MaskOf, so
 * writing and reading agree. The table helpers parse a field first and add a slot only once that
 * has succeeded.
 */
#include "foundation/OstrelObscureData.h"

#include <numeric>
#include <stdexcept>

#include "foundation/CSVReader.h"
#include "foundation/Debug.h"
#include "foundation/ParseCsv.h"
#include "platform/crypto/Base64.h"
#include "platform/engine/Invariant.h"

namespace Ostrel
{
ObscureData::ObscureData(int estimatedWordCapacity, int wordsPerBlock, int stride,
                         std::int32_t bitFlipMask)
{
    // Initialise divides by the block size set here, so the parameters come first.
    SetParameters(wordsPerBlock, stride, bitFlipMask);
    Initialise(estimatedWordCapacity);
}

ObscureData::ObscureData(std::string_view base64data, int stored, int wordsPerBlock, int stride,
                         std::int32_t bitFlipMask)
{
    SetParameters(wordsPerBlock, stride, bitFlipMask);
    std::optional<std::vector<std::uint8_t>> bytes = Crypto::FromBase64(base64data);
    if (!bytes)
    {
        Kv4::Debug::LogError("Ostrel.ObscureData: the stored data is not Base64");
        // The parameters are already set, so the store is empty but can still take new slots.
        Initialise(0);
        return;
    }
    _data = std::move(*bytes);
    // Whole blocks only, so every slot the count names has its bytes.
    const std::size_t block = static_cast<std::size_t>(_bytesPerBlock);
    // Rounds up and fills the added bytes with zeros: with 32-byte blocks, 33 bytes become 64.
    // Place may put a slot's byte anywhere in its block, so a partial block could not be read.
    _data.resize((_data.size() + block - 1) / block * block);
    const int capacity = static_cast<int>(_data.size() / block) * _wordsPerBlock;
    // A negative count is taken as 0 without a log entry.
    _stored = stored < 0 ? 0 : stored;
    if (_stored > capacity)
    {
        Kv4::Debug::LogErrorf("Ostrel.ObscureData: {0} slots stored, the data holds {1}", stored,
                              capacity);
        _stored = capacity;
    }
}

void ObscureData::SetParameters(int wordsPerBlock, int stride, std::int32_t bitFlipMask)
{
    // At least one word per block keeps the later divisions by the block size valid.
    _wordsPerBlock = wordsPerBlock > 0 ? wordsPerBlock : 1;
    _bytesPerBlock = _wordsPerBlock * _bytesPerWord;
    // Strides that differ by a multiple of the block size permute alike, so only the remainder is
    // kept: 39 in a 32-byte block acts as 7. A negative stride leaves a remainder of zero or less
    // and falls back to 1.
    const int s = stride % _bytesPerBlock;
    // Only a stride prime to the block's size visits every byte of it once.
    _stride = s > 0 && std::gcd(s, _bytesPerBlock) == 1 ? s : 1;
    _bitFlipMask = bitFlipMask;
}

void ObscureData::Initialise(int estimatedWordCapacity)
{
    _data.clear();
    // The parameters are left as they are; an estimate of 8 with 8 words per block reserves two
    // blocks.
    const int blocks = (estimatedWordCapacity > 0 ? estimatedWordCapacity : 1) / _wordsPerBlock + 1;
    _data.reserve(static_cast<std::size_t>(blocks) * static_cast<std::size_t>(_bytesPerBlock));
    _stored = 0;
}

void ObscureData::Initialise(const ObscureData& source)
{
    // The layout and mask travel with the bytes, which could not be read back under other
    // parameters.
    _stride = source._stride;
    _wordsPerBlock = source._wordsPerBlock;
    _bitFlipMask = source._bitFlipMask;
    _bytesPerBlock = source._bytesPerBlock;
    _data = source._data;
    _stored = source._stored;
}

void ObscureData::Clear()
{
    _data.clear();
    _stored = 0;
}

// Byte `byte` of a slot: the slot's four bytes are laid one after another in its block and
// the block's bytes are then permuted by the stride, so a slot's bytes never sit together.
std::size_t ObscureData::Place(int slot, int byte) const
{
    const std::size_t base =
        static_cast<std::size_t>(slot / _wordsPerBlock) * static_cast<std::size_t>(_bytesPerBlock);
    // With 8 words per block and stride 7, slot 1 has linear bytes 4 to 7, which land at 28, 3, 10
    // and 17 of the 32.
    const int linear = (slot % _wordsPerBlock) * _bytesPerWord + byte;
    return base + static_cast<std::size_t>((linear * _stride) % _bytesPerBlock);
}

// Depends only on the bit flip mask and the slot number, with nothing random, so exported storage
// can be unmasked later by a store given the same parameters.
std::uint32_t ObscureData::MaskOf(int slot) const
{
    std::uint32_t x =
        static_cast<std::uint32_t>(_bitFlipMask) ^ (static_cast<std::uint32_t>(slot) * 0x9E3779B9u);
    x ^= x >> 15;
    x *= 0x2C1B3C6Du;
    x ^= x >> 12;
    return x;
}

void ObscureData::Write(int slot, std::uint32_t bits)
{
    const std::uint32_t masked = bits ^ MaskOf(slot);
    for (int b = 0; b < _bytesPerWord; ++b)
    {
        _data[Place(slot, b)] = static_cast<std::uint8_t>(masked >> (8 * b));
    }
}

std::uint32_t ObscureData::Read(int slot)
{
    for (int b = 0; b < _bytesPerWord; ++b)
    {
        // Gathers the bytes in the order Write placed them, lowest first, so the shifts below
        // rebuild the same masked word.
        _cache[static_cast<std::size_t>(b)] = _data[Place(slot, b)];
    }
    std::uint32_t masked = 0;
    for (int b = 0; b < _bytesPerWord; ++b)
    {
        masked |= static_cast<std::uint32_t>(_cache[static_cast<std::size_t>(b)]) << (8 * b);
    }
    _cache.fill(0);
    return masked ^ MaskOf(slot);
}

int ObscureData::Append(std::uint32_t bits)
{
    const int slot = _stored;
    // Counts the blocks up to and including this slot's: with 8 words per block, slot 8 needs two.
    // A loaded store may already have room in its last block, and then nothing grows.
    const std::size_t needed = static_cast<std::size_t>(slot / _wordsPerBlock + 1) *
                               static_cast<std::size_t>(_bytesPerBlock);
    if (needed > _data.size())
    {
        _data.resize(needed);
    }
    ++_stored;
    Write(slot, bits);
    return slot;
}

std::string ObscureData::ToBase64() const
{
    // The text carries neither the slot count nor the parameters; whoever keeps it must keep those
    // too in order to load it again.
    return Crypto::ToBase64(_data);
}

// ---- table helpers -----------------------------------------------------------------------

int ObscureDataHelper::ReadFloatSlot(ObscureData& data, Kv4::ParseCsv& csv)
{
    return ReadObscureSlot<float>(data, csv);
}

int ObscureDataHelper::ReadIntSlot(ObscureData& data, Kv4::ParseCsv& csv)
{
    return ReadObscureSlot<std::int32_t>(data, csv);
}

namespace
{
std::string FieldText(const Kv4::CSVReader& csv, std::string_view fieldName)
{
    // An absent column becomes empty text, so the callers report it just as they do an empty
    // field.
    return csv.ContainsColumn(fieldName) ? csv.Get(fieldName) : std::string();
}

std::invalid_argument BadField(std::string_view fieldName, const std::string& text,
                               const char* kind)
{
    // Only builds the exception; the caller throws it, with the field's name and text in the
    // message.
    return std::invalid_argument("field " + std::string(fieldName) + " '" + text + "' is not " +
                                 kind);
}
}  // namespace

int ObscureDataHelper::ReadFloatSlot(ObscureData& data, const Kv4::CSVReader& csv,
                                     std::string_view fieldName)
{
    const std::string text = FieldText(csv, fieldName);
    float v = 0;
    if (!Engine::Invariant::TryParseFloat(text, v, Engine::Invariant::Style::Lenient))
    {
        throw BadField(fieldName, text, "a decimal number");
    }
    // Reached only after a successful parse, so a bad field leaves no slot behind and later slot
    // numbers do not shift.
    return data.Add(v);
}

int ObscureDataHelper::ReadIntSlot(ObscureData& data, const Kv4::CSVReader& csv,
                                   std::string_view fieldName)
{
    const std::string text = FieldText(csv, fieldName);
    std::int32_t v = 0;
    if (!Engine::Invariant::TryParseInt32(text, v, Engine::Invariant::Style::Lenient))
    {
        throw BadField(fieldName, text, "a 32-bit integer");
    }
    // The type of v selects the integer overload of Add, so the slot must be read back with
    // GetInt.
    return data.Add(v);
}

}  // namespace Ostrel
