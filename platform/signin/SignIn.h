#pragma once
// The mobile platform's games service as the game reads it: the local user, an id and a
// display name, both empty while nobody is signed in to the device's games service. Headless
// no games service is installed, so there is no local user unless a test sets one.

#include <string>

namespace SignIn
{
struct LocalUser
{
    std::string id;
    std::string name;
};

class Service
{
public:
    static const LocalUser& localUser();
    static void SetLocalUser(LocalUser user);
};
}  // namespace SignIn
