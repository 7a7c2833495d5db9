#pragma once
// The mobile platform's games service as the game signs in to it: the local user (an id and a
// display name, empty while nobody is signed in to the device's games service) and an
// authentication that answers on a later frame. Headless no games service is installed: there
// is no local user and authentication fails, unless a test or setting configures one.

#include <functional>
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
    // The signed-in local user; both texts empty when there is none.
    static const LocalUser& localUser();
    // Sets the device's signed-in user (a test, or the developer's settings).
    static void SetLocalUser(LocalUser user);
    // Answers on the next frame: true when there is a local user.
    static void Authenticate(std::function<void(bool)> callback);
};
}  // namespace SignIn
