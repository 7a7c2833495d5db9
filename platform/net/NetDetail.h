#pragma once
// Private to platform/net: address parsing and the TLS set-up shared by client and server.

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <string>
#include <string_view>

#include "platform/engine/Console.h"

namespace Net::Detail
{
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

struct Url
{
    bool tls = false;
    std::string host;
    std::string port;
    std::string target = "/";
};

// ws://host[:port][/path] or wss://...; IPv6 hosts in brackets.
bool ParseUrl(std::string_view text, Url& out);

bool IsIpAddress(const std::string& host);

void LogError(std::string_view text);

// The error text of a failed operation, for events and logs.
std::string Describe(std::string_view what, const beast::error_code& ec);

// Operations that ended because we stopped them, not because anything failed.
bool IsQuietEnd(const beast::error_code& ec);

}  // namespace Net::Detail
