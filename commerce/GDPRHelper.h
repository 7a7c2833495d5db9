#pragma once
// Keeps the player's privacy consent on the device (opted out or not, the accepted terms
// version, the accepted social-network terms version) in the plugin's backup store, and
// brings the game server into line with it with "gdpr". The device's values are the
// reference: the server's never overwrite them.

#include <cstdint>
#include <optional>
#include <tuple>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "services/Dataset.h"

namespace Kv4
{
class GDPRHelper : public Engine::Component
{
public:
    static inline std::int32_t LatestTermsVersion = 0;
    static inline std::int32_t LatestFacebookTermsVersion = 0;

    static bool OptedOut();
    static void OptOut(bool optOut);
    static std::int32_t AcceptedTermsVersion();
    static bool TermsAccepted() { return AcceptedTermsVersion() > 0; }
    static void SetTermsAccepted();
    static std::int32_t FacebookAcceptedVersion();
    static bool FacebookTermsAccepted();
    static void SetFacebookTermsAccepted();
    static void SetLatestFacebookTermsVersion(std::int32_t version);
    static void ResetTerms();
    static void ResetFacebook();
    static void ResetOptOut();
    static void ResetUser();
    static void SyncWithServer();

    static GDPRHelper* instance() { return instance_.get(); }

    // The user dataset; taken from the services hub once it has started when not set.
    void SetUserData(Dataset* data);
    Dataset* UserData() const { return userData_.get(); }

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    using Values = std::tuple<std::int32_t, std::int32_t, std::int32_t>;  // optOut, fb, terms
    static Values DeviceValues();
    void Send();
    void OnSectionChange(SectionChange change, DataSection* section);
    void Unsubscribe();
    Engine::Routine FindUserData();

    static inline Engine::Handle<GDPRHelper> instance_;
    Engine::Handle<Dataset> userData_;
    Dataset::ListenerHandle listener_ = 0;
    // The values of the "gdpr" under way: the same values are not sent twice before it answers.
    std::optional<Values> inFlight_;
};
}  // namespace Kv4
