/*
 * Keeps one process-wide record of granted permission names, which requests, direct grants and
 * queries all share without a lock, so callers must keep to one thread.
 */
#include "platform/device/Permission.h"

#include <set>
#include <string>

namespace Device::Permission
{
namespace
{
struct State
{
    std::set<std::string, std::less<>> granted;
    bool grantOnRequest = true;
    int requests = 0;
};

State& S()
{
    static State state;
    return state;
}
}  // namespace

bool HasUserAuthorizedPermission(std::string_view permission)
{
    return S().granted.count(permission) != 0;
}

void RequestUserPermission(std::string_view permission)
{
    ++S().requests;
    // With granting off, a request changes only the count, and a permission granted earlier stays
    // granted.
    if (S().grantOnRequest)
    {
        S().granted.emplace(permission);
    }
}

void SetGrantOnRequest(bool grant)
{
    S().grantOnRequest = grant;
}

void SetGranted(std::string_view permission, bool granted)
{
    if (granted)
    {
        // A name that is already in the set is left as it is.
        S().granted.emplace(permission);
    }
    else if (auto it = S().granted.find(permission); it != S().granted.end())
    {
        S().granted.erase(it);
    }
}

int RequestCount()
{
    return S().requests;
}

void Reset()
{
    S() = State{};
}
}  // namespace Device::Permission
