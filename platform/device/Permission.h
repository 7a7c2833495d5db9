#pragma once
// Android run-time permissions as the engine offers them: whether the user has granted one,
// and asking for it. The Linux stand-in holds a granted set and answers requests as a user
// would (granting by default); tests make the user refuse.

#include <string_view>

namespace Device::Permission
{
bool HasUserAuthorizedPermission(std::string_view permission);
// Shows the system's request; the answer is readable at once.
void RequestUserPermission(std::string_view permission);

// ---- what tests control ----
// Whether requests are granted (the default) or refused.
void SetGrantOnRequest(bool grant);
void SetGranted(std::string_view permission, bool granted);
int RequestCount();
// Nothing granted, requests granted, no requests counted.
void Reset();
}  // namespace Device::Permission
