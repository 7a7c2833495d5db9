#pragma once
// Two players exchanging data through the game server in turns, over a dataset both share
// (model "wtchannel", id "wt1-<id>-<id>" with the smaller id first). One side opens a session
// with a first piece of data, the other accepts it with its own; afterwards one side at a time
// sends a transmission of numbered pieces framed by begin and end markers, which the other
// receives in piece order once the server has merged them into the shared record. Text, or in
// binary mode bytes carried as Base64. Main thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "services/Dataset.h"
#include "services/ServerConnection.h"

namespace Kv4
{
class ServerMessenger;

// Bytes with a position: written up to it when sending, read from it when receiving.
struct ByteStream
{
    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;

    void Write(const std::uint8_t* data, std::size_t n);
    void Clear()
    {
        bytes.clear();
        position = 0;
    }
};

class WTChannel : public Engine::Component
{
public:
    using CompletionCallback = std::function<void(const std::optional<std::string>& error)>;

    static constexpr std::int32_t version = 1;

    bool ready = false;
    // Binary mode only.
    std::shared_ptr<ByteStream> outgoingStream;
    std::shared_ptr<ByteStream> incomingStream;

    ListenerList<> onReady;
    ListenerList<bool, const std::string&> onSessionData;
    ListenerList<bool> onTransmissionStarted;
    ListenerList<bool> onTransmissionEnded;
    ListenerList<bool, const std::string&> onTransmissionData;

    Engine::Handle<Dataset> dset;

    // The channel with the other player on a persistent object named after the channel; null
    // while this player has no id.
    static WTChannel* CreateChannel(ServerMessenger* messenger, const std::string& otherId,
                                    bool binary);
    // "wt1-<smaller id>-<larger id>".
    static std::string ChannelName(std::string_view a, std::string_view b);
    static const std::string& myUid() { return Dataset::userUniqueId; }

    void OpenChannel();
    void CloseChannel();
    void ResetChannel();
    void NewSession(const std::string& data);
    void AcceptSession(const std::string& data);
    void BeginTransmission();
    void Send(const std::string& data, CompletionCallback cb = nullptr);
    void EndTransmission();

    bool IsSending() const { return sending_; }
    bool IsHandshaking() const;
    bool ShouldAcceptSession() const;
    bool IsInTransmission() const;
    bool IsReceiving() const;
    bool IsLastTransmissionFromUs() const;
    std::optional<std::string> GetFrom() const { return GetStr("from"); }
    std::optional<std::string> GetTo() const { return GetStr("to"); }
    // A "config" member; none (or 0) without "config".
    std::optional<std::string> GetStr(std::string_view key) const;
    std::int64_t GetLong(std::string_view key) const;
    // The pieces of the current transmission without the markers, in piece order; none when
    // there are none.
    std::optional<std::vector<std::string>> GetData();

protected:
    void OnDestroy() override;

private:
    void OnSectionChange(SectionChange change, DataSection* section);
    void ReplayData();
    void Deliver(bool session, bool ours, const std::string& text);
    void Refuse(const std::string& text, const CompletionCallback& cb = nullptr) const;
    const DataSection* Config() const;
    const DataSection* SessionSection() const;

    std::map<std::int32_t, std::string> OrderedData;
    bool sending_ = false;
    bool newSession_ = false;
    bool acceptSession_ = false;
    std::int32_t chunkIndex_ = 0;
    std::map<std::int32_t, std::string> messageData_;
    Dataset::ListenerHandle subscription_ = 0;
};

}  // namespace Kv4
