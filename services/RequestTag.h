#pragma once
// The signature tag that follows every signed request frame; client and stand-in server both
// compute it here, so the two can never drift apart.

#include <string>
#include <string_view>

namespace Kv4
{
// MD5 of the frame text's ASCII bytes followed by the salt's (every other character becomes
// "?" per UTF-16 unit), the first 4 digest bytes as 8 lower-case hexadecimal digits.
std::string RequestTag(std::string_view frameText, std::string_view salt);

}  // namespace Kv4
