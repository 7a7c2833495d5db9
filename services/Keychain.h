#pragma once
// The plugin's persistent backup store for ids, tokens and consent values. Every key is kept
// under the build's stream key, so builds of other streams never see each other's values.

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace Kv4
{
class Keychain
{
public:
    Keychain() = delete;

    static std::string Get(std::string_view key, std::string_view def);
    static void Set(std::string_view key, std::string_view val);
    // Values that only make sense together (a uid and its token) in one write: a crash keeps
    // all of them or none.
    static void SetAll(std::initializer_list<std::pair<std::string_view, std::string_view>> values);
    // The plugin offers no delete: logs "not implemented" and changes nothing.
    static void Delete(std::string_view key);
};

}  // namespace Kv4
