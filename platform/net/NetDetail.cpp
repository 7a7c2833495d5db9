/*
 * Splits a WebSocket address into the parts a connection needs, and supplies the helpers that tell
 * IP addresses from names, log errors and sort deliberate ends from failures.
 */
#include "platform/net/NetDetail.h"

namespace Net::Detail
{
bool ParseUrl(std::string_view text, Url& out)
{
    // Clears what an earlier parse left. After a false return some fields may already be filled,
    // so callers must go by the result.
    out = Url{};
    std::string_view rest;
    if (text.starts_with("wss://"))
    {
        out.tls = true;
        rest = text.substr(6);
    }
    else if (text.starts_with("ws://"))
    {
        rest = text.substr(5);
    }
    else
    {
        return false;
    }
    const std::size_t slash = rest.find('/');
    // Without a slash, `slash` is npos: the whole rest is the authority and the target keeps its
    // default "/".
    std::string_view authority = rest.substr(0, slash);
    if (slash != std::string_view::npos)
    {
        out.target = std::string(rest.substr(slash));
    }
    std::string_view port;
    if (authority.starts_with("["))
    {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos)
        {
            return false;
        }
        // The brackets are dropped: "[::1]:8080" gives host "::1" and port "8080".
        out.host = std::string(authority.substr(1, close - 1));
        std::string_view after = authority.substr(close + 1);
        if (!after.empty())
        {
            if (after[0] != ':')
            {
                return false;
            }
            port = after.substr(1);
        }
    }
    else
    {
        const std::size_t colon = authority.rfind(':');
        out.host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos)
        {
            port = authority.substr(colon + 1);
        }
    }
    if (out.host.empty())
    {
        return false;
    }
    // Also reached by "host:", which counts as no port given.
    if (port.empty())
    {
        out.port = out.tls ? "443" : "80";
        return true;
    }
    // Length and digits are tested first so that std::stoi can neither throw nor overflow; "70000"
    // passes both and fails the range test.
    if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos ||
        std::stoi(std::string(port)) > 65535)
    {
        return false;
    }
    out.port = std::string(port);
    return true;
}

bool IsIpAddress(const std::string& host)
{
    boost::system::error_code ec;
    asio::ip::make_address(host, ec);
    return !ec;
}

void LogError(std::string_view text)
{
    Engine::Console::Write(Engine::LogLevel::Error, "[ERROR]" + std::string(text));
}

std::string Describe(std::string_view what, const beast::error_code& ec)
{
    return std::string(what) + ": " + ec.message();
}

bool IsQuietEnd(const beast::error_code& ec)
{
    return ec == asio::error::operation_aborted || ec == websocket::error::closed;
}

}  // namespace Net::Detail
