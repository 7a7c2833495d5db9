/*
 * Moves the user dataset to another account in a chain of asynchronous steps, and answers sign-in
 * attempts with failure. SwitchProfile gets a token if needed, SwitchTo changes the identity and
 * syncs, and AfterSwitch, which a platform class can override, gives the final answer. The old id
 * and token travel along as copies, since the last step runs after the dataset has been given new
 * ones.
 */
#include "commerce/GooglePlayServicesHelper.h"

#include <utility>

#include "data/BuildVersion.h"
#include "foundation/Json.h"
#include "meta/PlayerProfile.h"
#include "platform/prefs/Prefs.h"
#include "platform/signin/SignIn.h"
#include "services/Meta.h"

namespace Kv4
{
// ---- shared ----------------------------------------------------------------------------------

std::string GamesServiceHelper::GetLocalUserId()
{
    return SignIn::Service::localUser().id;
}

std::string GamesServiceHelper::GetLocalUserName()
{
    return SignIn::Service::localUser().name;
}

Engine::Routine GamesServiceHelper::FindUserData()
{
    co_await Engine::WaitUntil{[] { return Meta::Instance() && Meta::Instance()->Started; }};
    if (!userData_)
    {
        SetUserData(Meta::Instance()->FindDataSet("user data"));
    }
}

void GamesServiceHelper::SwitchProfile(const std::string& uid, const std::string& token,
                                       Callback cb)
{
    if (!cb)
    {
        // An empty callback becomes one that does nothing, so the later steps can call it without
        // a test.
        cb = [](bool) {};
    }
    Dataset* data = userData_.get();
    if (data == nullptr)
    {
        cb(false);
        return;
    }
    const std::string oldUid = data->uniqueId;
    const std::string oldToken = data->token;
    // Only an id without a token needs the server. Id "u7" with token "t" switches at once, as
    // does an empty id; "u7" with an empty token asks first.
    if (uid.empty() || !token.empty())
    {
        SwitchTo(uid, token, oldUid, oldToken, std::move(cb));
        return;
    }
    // The reply may come after the helper is destroyed; the handle then gives null and the switch
    // ends with false.
    Engine::Handle<GamesServiceHelper> self(this);
    data->Execute(
        "kv4gettoken", [uid](Json& json) { json.Name("userId").Value(uid); },
        [self, uid, oldUid, oldToken, cb](const std::string& error, const Dataset::ResultMap& reply,
                                          const auto&)
        {
            GamesServiceHelper* helper = self.get();
            const auto found = reply.find("userToken");
            // A reply without a token leaves the old account as it is, like a refusal.
            if (helper == nullptr || !error.empty() || found == reply.end() ||
                !found->second.IsText() || found->second.Text().empty())
            {
                cb(false);
                return;
            }
            helper->SwitchTo(uid, std::string(found->second.Text()), oldUid, oldToken, cb);
        });
}

void GamesServiceHelper::SwitchTo(const std::string& uid, const std::string& token,
                                  const std::string& oldUid, const std::string& oldToken,
                                  Callback cb)
{
    Engine::Handle<GamesServiceHelper> self(this);
    userData_->SetIdAndToken(
        uid, token,
        [self, oldUid, oldToken, cb](const std::string& error)
        {
            GamesServiceHelper* helper = self.get();
            Dataset* data = helper != nullptr ? helper->UserData() : nullptr;
            if (!error.empty() || data == nullptr)
            {
                cb(false);
                return;
            }
            // Started only once the identity change has succeeded, so the sync runs for the new
            // account and not the old one.
            data->Sync(
                [self, oldUid, oldToken, cb](const std::string& syncError, const auto&, const auto&)
                {
                    GamesServiceHelper* h = self.get();
                    if (!syncError.empty() || h == nullptr)
                    {
                        cb(false);
                        return;
                    }
                    h->AfterSwitch(oldUid, oldToken, cb);
                });
        });
}

void GamesServiceHelper::AfterSwitch(const std::string&, const std::string&, Callback cb)
{
    cb(true);
}

// ---- Android ---------------------------------------------------------------------------------

std::string GooglePlayServicesHelper::AutoSignInKey()
{
    return BuildVersion::GetStreamUniqueKey("gpgs:autosignin");
}

void GooglePlayServicesHelper::Start()
{
    instance_ = Engine::Handle<GooglePlayServicesHelper>(this);
    if (!UserData())
    {
        StartRoutine(FindUserData());
    }
    // A missing key counts as 1, so a first start tries to sign in, while a start after
    // SignOut(true) finds 0 and does not. A later call to SignIn deletes that 0 and so turns the
    // automatic attempt back on.
    if (Prefs::GetInt(AutoSignInKey(), 1) == 1)
    {
        SignIn(true, [](bool) {});
    }
}

void GooglePlayServicesHelper::OnDestroy()
{
    if (instance_.get() == this)
    {
        instance_ = {};
    }
}

// The silent flag is ignored, so both kinds of attempt run alike. The routine takes the callback
// by value because a coroutine must own what it uses beyond the call.
void GooglePlayServicesHelper::SignIn(bool, Callback cb)
{
    StartRoutine(SignInRoutine(std::move(cb)));
}

// The platform's sign-in is off: forget the wish (the next start tries again) and fail.
Engine::Routine GooglePlayServicesHelper::SignInRoutine(Callback cb)
{
    Prefs::DeleteKey(AutoSignInKey());
    if (cb)
    {
        cb(false);
    }
    co_return;
}

void GooglePlayServicesHelper::SignOut(bool forget)
{
    if (forget)
    {
        Prefs::SetInt(AutoSignInKey(), 0);
    }
}

void GooglePlayServicesHelper::SaveGame(const Callback& cb) const
{
    if (cb)
    {
        cb(false);
    }
}

void GooglePlayServicesHelper::cleanCredentials()
{
    // Searching backwards from position 0 is a prefix test: "gpscode:abc" clears both id and
    // token, while "abc" or an empty token leaves both alone.
    if (Dataset* data = UserData(); data != nullptr && data->token.rfind("gpscode:", 0) == 0)
    {
        data->uniqueId.clear();
        data->token.clear();
    }
}

void GooglePlayServicesHelper::InstallProfileHooks()
{
    PlayerProfile::hooks.switchProfile =
        [](const std::string& uid, const std::string& token, std::function<void(bool)> cb)
    {
        // Looked up at call time, so the hook can be installed before the component starts.
        // Without an instance the caller still gets an answer, false.
        if (GooglePlayServicesHelper* helper = Instance())
        {
            helper->SwitchProfile(uid, token, std::move(cb));
        }
        else if (cb)
        {
            cb(false);
        }
    };
}

// ---- iOS -------------------------------------------------------------------------------------

void GameCenterHelper::Start()
{
    instance_ = Engine::Handle<GameCenterHelper>(this);
    if (!UserData())
    {
        StartRoutine(FindUserData());
    }
}

void GameCenterHelper::OnDestroy()
{
    if (instance_.get() == this)
    {
        instance_ = {};
    }
}

void GameCenterHelper::AfterSwitch(const std::string& oldUid, const std::string& oldToken,
                                   Callback cb)
{
    // Without authentication there is nothing to report and the switch counts as done. Otherwise
    // the request decides: an error gives false even though the dataset has already moved to the
    // new record.
    if (!Authenticated)
    {
        cb(true);
        return;
    }
    UserData()->Execute(
        "kv4setdefgcid",
        [oldUid, oldToken](Json& json)
        {
            // With no old account, both reference fields are left out together.
            if (!oldUid.empty())
            {
                json.Name("refUid").Value(oldUid).Name("refToken").Value(oldToken);
            }
        },
        [cb](const std::string& error, const auto&, const auto&) { cb(error.empty()); });
}
}  // namespace Kv4
