#pragma once
// What the PNG and JPEG decoders share: their error text and the size check made before any
// pixel memory is taken.

#include <cstdint>
#include <string>

namespace Image::detail
{
inline void SetError(std::string* error, const std::string& text)
{
    if (error != nullptr)
    {
        *error = text;
    }
}

// False (with the reason) for sizes outside the limits.
bool CheckSize(std::uint32_t width, std::uint32_t height, std::string* error);

}  // namespace Image::detail
