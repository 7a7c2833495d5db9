#include "services/WebSocketConnection.h"

#include "platform/net/WebSocketClient.h"

namespace Kv4
{
WebSocketConnection::WebSocketConnection(const std::string& serverAddress, bool async,
                                         const std::string& caFile)
    : async_(async)
{
    Net::WebSocketClient::Handlers handlers;
    handlers.onOpen = [this] { DoOpen(); };
    handlers.onMessage = [this](const std::string& text) { DoMessage(text); };
    handlers.onError = [this](const std::string& error) { DoError(error); };
    handlers.onClose = [this]
    {
        DoClose();
        AsyncClosingEnded();
    };
    Net::WebSocketClientOptions options;
    options.caFile = caFile;
    ws_ = std::make_unique<Net::WebSocketClient>(serverAddress, std::move(handlers), options);
}

WebSocketConnection::~WebSocketConnection()
{
    // The client's thread ends here, before the fields its handlers touch go away.
    ws_.reset();
}

void WebSocketConnection::Connect()
{
    if (!ws_)
    {
        return;
    }
    if (async_)
    {
        ws_->ConnectAsync();
    }
    else
    {
        ws_->Connect();
    }
}

void WebSocketConnection::Close()
{
    if (!ws_)
    {
        return;
    }
    if (async_)
    {
        asyncIsClosing_.store(true);
        ws_->CloseAsync();
    }
    else
    {
        ws_->Close();
    }
}

void WebSocketConnection::Send(const std::string& message)
{
    if (ws_)
    {
        ws_->Send(message);
    }
}

bool WebSocketConnection::IsOpen() { return ws_ && ws_->readyState() == Net::ReadyState::Open; }

bool WebSocketConnection::IsClosed()
{
    return ws_ && ws_->readyState() == Net::ReadyState::Closed;
}

bool WebSocketConnection::IsConnecting()
{
    return ws_ && ws_->readyState() == Net::ReadyState::Connecting;
}

bool WebSocketConnection::IsClosing()
{
    if (!ws_)
    {
        return false;
    }
    const Net::ReadyState state = ws_->readyState();
    // A close asked for just after the connection dropped on its own raises no second close
    // event; without this the transport would count as closing for ever.
    if (state == Net::ReadyState::Closed)
    {
        asyncIsClosing_.store(false);
    }
    return asyncIsClosing_.load() || state == Net::ReadyState::Closing;
}

}  // namespace Kv4
