#pragma once
// The games-service sign-in of the mobile platforms and the move of the player's record to
// another account. Sign-in is switched off: every attempt reports failure and the player is
// never authenticated; the account switch is what PlayerProfile::SwitchAccount does. The iOS
// twin adds one step to the switch; the social-network helper does nothing.

#include <functional>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "services/Dataset.h"

namespace Kv4
{
// What both platforms' helpers share: the user dataset and the account switch.
class GamesServiceHelper : public Engine::Component
{
public:
    using Callback = std::function<void(bool)>;

    // The games service's local user, empty text when there is none.
    static std::string GetLocalUserId();
    static std::string GetLocalUserName();

    void SetUserData(Dataset* data) { userData_ = Engine::Handle<Dataset>(data); }
    Dataset* UserData() const { return userData_.get(); }

    bool Authenticating = false;
    bool Authenticated = false;
    bool PlayerVerified = false;

    // Moves the user dataset to the record `uid`: with no token given the server is asked for
    // one ("kv4gettoken"; it only answers for a record of the same player), then the dataset
    // switches and syncs under the new identity. False on any failure.
    void SwitchProfile(const std::string& uid, const std::string& token, Callback cb);

protected:
    // The user dataset from the services hub once it has started, when none was set.
    Engine::Routine FindUserData();
    // The last step once the new record has synced; the iOS helper reports the old record.
    virtual void AfterSwitch(const std::string& oldUid, const std::string& oldToken, Callback cb);

private:
    void SwitchTo(const std::string& uid, const std::string& token, const std::string& oldUid,
                  const std::string& oldToken, Callback cb);

    Engine::Handle<Dataset> userData_;
};

class GooglePlayServicesHelper final : public GamesServiceHelper
{
public:
    static GooglePlayServicesHelper* Instance() { return instance_.get(); }

    static constexpr const char* DialogTitleText = "Switch Profiles";
    static constexpr const char* SaveGameDescriptionText = "Player {0}";
    static std::string AutoSignInKey();

    const std::string LastUid;

    void SignIn(bool silent, Callback cb);
    void SignOut(bool forget);
    void SaveGame(const Callback& cb) const;
    void ShowSaveGamesUI(const std::function<void(const std::string&)>&) const {}
    // Forgets a games-service identity the dataset was given (a token "gpscode:...").
    void cleanCredentials();

    // Makes PlayerProfile::SwitchAccount use the instance's account switch.
    static void InstallProfileHooks();

protected:
    void Start() override;
    void OnDestroy() override;

private:
    Engine::Routine SignInRoutine(Callback cb);

    static inline Engine::Handle<GooglePlayServicesHelper> instance_;
};

class GameCenterHelper final : public GamesServiceHelper
{
public:
    static GameCenterHelper* Instance() { return instance_.get(); }
    bool Ready = false;

    void OnSignatureGenerated(const std::string&) {}
    void OnDebugMessage(const std::string&) {}

protected:
    void Awake() override { Ready = true; }
    void Start() override;
    void OnDestroy() override;
    void AfterSwitch(const std::string& oldUid, const std::string& oldToken,
                     Callback cb) override;

private:
    static inline Engine::Handle<GameCenterHelper> instance_;
};

// No social-network sign-in.
class FacebookHelper final : public Engine::Component
{
};
}  // namespace Kv4
