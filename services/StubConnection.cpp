/*
 * Answers the messenger's requests inside the process, with no network behind it. Send cuts the
 * signature tag off a frame, parses the object and picks out its id, index and payload;
 * HandleMessage then finds the context registered for the payload's uid and runs the request on
 * it. The answer is wrapped in a reply frame with the same id and index and handed to DoMessage
 * before Send returns. Contexts must be registered before requests for their uid arrive.
 */
#include "services/StubConnection.h"

#include <exception>

#include "foundation/Debug.h"
#include "foundation/Json.h"
#include "foundation/Parse.h"
#include "foundation/TimeHelper.h"

namespace Kv4
{
namespace
{
constexpr std::string_view kSession = "kv4session";
// The error a request gets when its context failed on it, so it never reads as a success.
constexpr std::string_view kErrStub = "ERR_STUB";

// The value of the payload's first "uid" member as text; empty when there is none.
std::string RequestUid(const ParseNode::List* payload)
{
    if (payload == nullptr)
    {
        return {};
    }
    // Names and values sit side by side in the list, so the bound keeps k + 1 valid; written as a
    // sum, it also holds for an empty list, where size() - 1 would wrap.
    for (std::size_t k = 0; k + 1 < payload->size(); ++k)
    {
        const ParseNode& name = (*payload)[k];
        if (name.token == ParseToken::Let && name.Text() == "uid")
        {
            const ParseNode& value = (*payload)[k + 1];
            if (value.IsText())
            {
                return std::string(value.Text());
            }
            if (value.token == ParseToken::Int)
            {
                return Engine::Format("{0}", value.Int());
            }
            return {};
        }
    }
    return {};
}
}  // namespace

void StubConnection::Connect()
{
    // Set before DoOpen so that a listener reacting to the opening already finds the connection
    // up.
    connected = true;
    DoOpen();
}

void StubConnection::Close()
{
    connected = false;
    DoClose();
}

void StubConnection::RegisterContext(const std::string& uid, std::shared_ptr<StubContext> context)
{
    if (!context)
    {
        return;
    }
    context->SetUid(uid);
    // A second registration for the same uid replaces the first context.
    contexts[uid] = std::move(context);
}

std::string StubConnection::HandleMessage(const std::string& msgId, const ParseNode::List* payload,
                                          std::string& error)
{
    // The handshake is answered before the uid lookup, so it needs no registered context.
    if (msgId == kSession)
    {
        return "{}";
    }
    const std::string uid = RequestUid(payload);
    const auto it = contexts.find(uid);
    if (it == contexts.end() || !it->second)
    {
        Debug::LogErrorf("[stub]unhandled message: {0}, uid={1}", msgId, uid);
        return "{}";
    }
    static const ParseNode::List kNoPayload;
    try
    {
        return it->second->Execute(msgId, payload != nullptr ? *payload : kNoPayload);
    }
    catch (const std::exception& e)
    {
        Debug::LogErrorf("[stub]{0} failed for uid={1}: {2}", msgId, uid, e.what());
    }
    // Reached only after a caught exception, since the try block returns on success.
    error = std::string(kErrStub);
    return "{}";
}

void StubConnection::Send(const std::string& message)
{
    // The signature tag follows the closing brace; it is not part of the object.
    const std::size_t close = message.rfind('}');
    if (close == std::string::npos)
    {
        return;
    }
    // For {"index":7}ab12cd34 this keeps {"index":7}; the tag is hex, so the last brace is always
    // the object's own.
    const ParseTree tree = Parse::Tree(message.substr(0, close + 1));
    if (tree.empty() || tree.front().token != ParseToken::Brace)
    {
        return;
    }
    std::string msgId;
    std::int32_t index = 0;
    ParseNode::List payloadList;
    const ParseNode::List* payload = nullptr;
    const ParseNode::List members = tree.front().Children();
    for (std::size_t k = 0; k < members.size(); ++k)
    {
        const ParseNode& name = members[k];
        if (name.token != ParseToken::Let)
        {
            continue;
        }
        // The member's presence is enough, whatever its value: no context runs and no reply is
        // sent.
        if (name.Text() == "noreply")
        {
            return;
        }
        if (k + 1 >= members.size())
        {
            break;
        }
        const ParseNode& value = members[k + 1];
        if (name.Text() == "id")
        {
            msgId = value.IsText() ? std::string(value.Text()) : Engine::Format("{0}", value.Int());
        }
        else if (name.Text() == "index")
        {
            // Keeps the low 32 bits, so 4294967295 becomes -1.
            index = static_cast<std::int32_t>(static_cast<std::uint32_t>(value.Int()));
        }
        else if (name.Text() == "payload" && value.token == ParseToken::Brace)
        {
            payloadList = value.Children();
            payload = &payloadList;
        }
    }

    std::string error;
    const std::string answer = HandleMessage(msgId, payload, error);
    Json json;
    json.BeginObject();
    json.Name("id").Value(msgId);
    json.Name("index").Value(index);
    json.Name("ts").Value(TimeHelper::clientTime());
    if (!error.empty())
    {
        json.Name("error").Value(error);
    }
    // Written even beside an error, because ReplyHeader ignores a frame without a payload. The
    // answer goes in unquoted, so a context must return valid JSON.
    json.Name("payload").Verbatim(answer);
    json.EndObject();
    DoMessage(json.ToString());
}

}  // namespace Kv4
