#pragma once
// The plugin's persistent backup store for ids, tokens and consent values. Every key is kept
// under the build's stream key, so builds of other streams never see each other's values.

#include <string>
#include <string_view>

namespace Kv4
{
class Keychain
{
public:
    Keychain() = delete;

    static std::string Get(std::string_view key, std::string_view def);
    static void Set(std::string_view key, std::string_view val);
    // The plugin offers no delete: logs "not implemented" and changes nothing.
    static void Delete(std::string_view key);
};

}  // namespace Kv4
