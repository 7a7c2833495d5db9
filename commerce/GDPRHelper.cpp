/*
 * Keeps consent as text in the keychain store and sends it to the server through the live
 * component. A setter that changes something writes first and then syncs, because sending reads
 * the values back from the store. A change made without a component or a connection can still go
 * out later, when a modified profile section is compared with the device.
 */
#include "commerce/GDPRHelper.h"

#include <string>

#include "foundation/Json.h"
#include "platform/engine/Invariant.h"
#include "services/Keychain.h"
#include "services/Meta.h"
#include "services/ServerMessenger.h"

namespace Kv4
{
namespace
{
constexpr std::string_view kOptOutKey = "GDPR.optOut";
constexpr std::string_view kTermsKey = "GDPR.termsVersion";
constexpr std::string_view kFacebookKey = "GDPR.FBVersion";

// The store only ever holds decimal integers written here; anything else reads as 0 (never
// accepted), so the player is asked again rather than counted as having agreed.
std::int32_t ReadVersion(std::string_view key)
{
    std::int32_t v = 0;
    return Engine::Invariant::TryParseInt32(Keychain::Get(key, "0"), v) ? v : 0;
}

void WriteVersion(std::string_view key, std::int32_t v)
{
    Keychain::Set(key, std::to_string(v));
}
}  // namespace

bool GDPRHelper::OptedOut()
{
    return Keychain::Get(kOptOutKey, "0") == "1";
}

void GDPRHelper::OptOut(bool optOut)
{
    if (optOut == OptedOut())
    {
        return;
    }
    Keychain::Set(kOptOutKey, optOut ? "1" : "0");
    SyncWithServer();
}

std::int32_t GDPRHelper::AcceptedTermsVersion()
{
    return ReadVersion(kTermsKey);
}

void GDPRHelper::SetTermsAccepted()
{
    if (TermsAccepted())
    {
        return;
    }
    // Acceptance is recorded as version 1, which is enough for TermsAccepted because it only asks
    // for a value above 0.
    LatestTermsVersion = 1;
    WriteVersion(kTermsKey, LatestTermsVersion);
    SyncWithServer();
}

std::int32_t GDPRHelper::FacebookAcceptedVersion()
{
    return ReadVersion(kFacebookKey);
}

// While the latest version is still 0, nothing counts as accepted. With latest 3, a stored 2 is
// too old and a stored 3 is enough.
bool GDPRHelper::FacebookTermsAccepted()
{
    return LatestFacebookTermsVersion > 0 &&
           FacebookAcceptedVersion() >= LatestFacebookTermsVersion;
}

void GDPRHelper::SetFacebookTermsAccepted()
{
    if (FacebookTermsAccepted())
    {
        return;
    }
    WriteVersion(kFacebookKey, LatestFacebookTermsVersion);
    SyncWithServer();
}

void GDPRHelper::SetLatestFacebookTermsVersion(std::int32_t version)
{
    LatestFacebookTermsVersion = version;
}

void GDPRHelper::ResetTerms()
{
    Keychain::Set(kTermsKey, "0");
}

void GDPRHelper::ResetFacebook()
{
    Keychain::Set(kFacebookKey, "0");
}

void GDPRHelper::ResetOptOut()
{
    Keychain::Set(kOptOutKey, "0");
}

// Sets all three values to 0 on the device and sends nothing. If the server still holds other
// values, the next change to the profile section sends the zeros.
void GDPRHelper::ResetUser()
{
    ResetTerms();
    ResetFacebook();
    ResetOptOut();
}

GDPRHelper::Values GDPRHelper::DeviceValues()
{
    return {OptedOut() ? 1 : 0, FacebookAcceptedVersion(), AcceptedTermsVersion()};
}

void GDPRHelper::SyncWithServer()
{
    if (GDPRHelper* helper = instance())
    {
        helper->Send();
    }
}

void GDPRHelper::Send()
{
    Dataset* data = userData_.get();
    if (data == nullptr || !data->messenger || !data->messenger->connected() ||
        data->uniqueId.empty())
    {
        return;
    }
    const Values values = DeviceValues();
    if (inFlight_ == values)
    {
        return;
    }
    // Set before Execute, so that an answer arriving within that call would still clear it.
    inFlight_ = values;
    // The answer may come after this component is gone; the handle then gives null and the
    // callback does nothing.
    Engine::Handle<GDPRHelper> self(this);
    data->Execute(
        "gdpr",
        [values](Json& json)
        {
            json.Name("optOut").Value(std::get<0>(values));
            json.Name("fbVer").Value(std::get<1>(values));
            json.Name("termsVer").Value(std::get<2>(values));
        },
        [self](const std::string&, const Dataset::ResultMap&, const auto&)
        {
            if (GDPRHelper* helper = self.get())
            {
                helper->inFlight_.reset();
            }
        });
}

void GDPRHelper::OnSectionChange(SectionChange change, DataSection* section)
{
    if (change != SectionChange::Modified || section == nullptr || section->id != "profile")
    {
        return;
    }
    std::int32_t optOut = 0, terms = 0, facebook = 0;
    section->Get("optOut", optOut, 0);
    section->Get("termsVersion", terms, 0);
    section->Get("fbVersion", facebook, 0);
    // With optOut 1 on the device and 0 in the profile, the first test differs and the device's
    // values are sent. The profile calls the versions termsVersion and fbVersion, the request
    // termsVer and fbVer.
    if ((optOut == 1) != OptedOut() || terms != AcceptedTermsVersion() ||
        facebook != FacebookAcceptedVersion())
    {
        Send();
    }
}

void GDPRHelper::SetUserData(Dataset* data)
{
    // The old listener has to go while userData_ still points to the dataset it was registered
    // with.
    Unsubscribe();
    userData_ = Engine::Handle<Dataset>(data);
    // Only the registered instance listens, so Awake must have run before a dataset is set.
    if (data != nullptr && instance_.get() == this)
    {
        listener_ = data->Subscribe([this](SectionChange change, DataSection* section)
                                    { OnSectionChange(change, section); });
    }
}

void GDPRHelper::Awake()
{
    instance_ = Engine::Handle<GDPRHelper>(this);
}

void GDPRHelper::Start()
{
    if (!userData_)
    {
        StartRoutine(FindUserData());
    }
}

Engine::Routine GDPRHelper::FindUserData()
{
    co_await Engine::WaitUntil{[] { return Meta::Instance() && Meta::Instance()->Started; }};
    // Checked again because a dataset may have been set during the wait.
    if (!userData_)
    {
        SetUserData(Meta::Instance()->FindDataSet("user data"));
    }
}

void GDPRHelper::OnDestroy()
{
    // The listener captures a bare this, so it must not outlive the component.
    Unsubscribe();
    if (instance_.get() == this)
    {
        instance_ = {};
    }
}

void GDPRHelper::Unsubscribe()
{
    if (Dataset* data = userData_.get(); data != nullptr && listener_ != 0)
    {
        data->Unsubscribe(listener_);
    }
    listener_ = 0;
}
}  // namespace Kv4
