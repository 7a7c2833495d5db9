#pragma once
// Messages from the device plugin to the game: addressed by name to a scene object, naming the
// handler and carrying one text, and delivered on the main thread at the start of a later
// frame, as the engine delivers them on the device.

#include <cstddef>
#include <string>
#include <string_view>

namespace Device::Plugin
{
// A component that takes the plugin's messages for its object.
class MessageReceiver
{
public:
    virtual ~MessageReceiver() = default;
    // False when the handler name is not one of the receiver's.
    virtual bool OnPluginMessage(std::string_view handler, const std::string& text) = 0;

protected:
    MessageReceiver() = default;
    MessageReceiver(const MessageReceiver&) = default;
    MessageReceiver& operator=(const MessageReceiver&) = default;
};

// Queues a message for the object named `objectName`, delivered `framesLater` frames from now
// (at least the next frame). A message for an object that does not exist, or that has no
// receiver for the handler, is dropped with a warning, as the engine does.
void SendMessage(std::string objectName, std::string handler, std::string text,
                 int framesLater = 1);
std::size_t PendingMessages();
// Delivers every message that is due; the frame loop calls it once a frame.
void DeliverDueMessages();

}  // namespace Device::Plugin
