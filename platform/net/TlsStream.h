#pragma once
// Private to platform/net: the listener's side of a TLS connection, with OpenSSL reading and
// writing the socket itself. It keeps no buffers of its own, and with the record buffers that
// OpenSSL frees between records, an idle connection holds no more than the session's state.
// It serves as the next layer of the listener's WebSocket stream: one read and one write may
// be in flight at once, and every operation runs on the socket's executor.

#include <chrono>
#include <cstddef>
#include <memory>
#include <vector>

#include "platform/net/NetDetail.h"

using SSL = struct ssl_st;

namespace Net::Detail
{
class TlsStream
{
public:
    using executor_type = tcp::socket::executor_type;

    // What every listener's context needs: TLS 1.2 or later, record buffers released while
    // idle, renegotiation refused.
    static void Configure(ssl::context& context);

    TlsStream(tcp::socket socket, ssl::context& context);
    ~TlsStream();
    TlsStream(const TlsStream&) = delete;
    TlsStream& operator=(const TlsStream&) = delete;

    executor_type get_executor() noexcept { return socket_.get_executor(); }
    tcp::socket& socket() noexcept { return socket_; }

    // Closes the socket once `after` has passed, whatever is in flight; for the handshake and
    // the request before a connection opens.
    void expires_after(std::chrono::steady_clock::duration after);
    void expires_never();
    // Ends the connection at once; operations in flight end with operation_aborted.
    void close();

    template <class Handler>
    auto async_handshake(Handler&& handler)
    {
        return Start<false>(Step::Handshake, asio::mutable_buffer(), false,
                            std::forward<Handler>(handler));
    }

    // Sends this side's close_notify and waits for the peer's.
    template <class Handler>
    auto async_shutdown(Handler&& handler)
    {
        return Start<false>(Step::Shutdown, asio::mutable_buffer(), false,
                            std::forward<Handler>(handler));
    }

    template <class Buffers, class Handler>
    auto async_read_some(const Buffers& buffers, Handler&& handler)
    {
        return Start<true>(Step::Read, FirstOf<asio::mutable_buffer>(buffers), false,
                           std::forward<Handler>(handler));
    }

    // Several small buffers (a frame's head and its payload) go out as one record: they are
    // gathered, up to one record's worth, into the thread's scratch copy, which the first try
    // hands to OpenSSL at once. Only a write that has to wait for the socket moves its bytes
    // into a copy of its own.
    template <class Buffers, class Handler>
    auto async_write_some(const Buffers& buffers, Handler&& handler)
    {
        const asio::const_buffer first = FirstOf<asio::const_buffer>(buffers);
        if (first.size() < kRecordBytes && asio::buffer_size(buffers) > first.size())
        {
            std::vector<unsigned char>& scratch = Scratch();
            scratch.resize(std::min(asio::buffer_size(buffers), kRecordBytes));
            asio::buffer_copy(asio::buffer(scratch), buffers);
            return Start<true>(Step::Write, asio::buffer(scratch), true,
                               std::forward<Handler>(handler));
        }
        return Start<true>(Step::Write,
                           asio::mutable_buffer(const_cast<void*>(first.data()), first.size()),
                           false, std::forward<Handler>(handler));
    }

    friend void beast_close_socket(TlsStream& stream) { stream.close(); }

private:
    enum class Step
    {
        Handshake,
        Read,
        Write,
        Shutdown
    };
    // What one call into OpenSSL came to: done (with its error and byte count), or waiting for
    // the socket to be ready in the direction OpenSSL asked for.
    struct Attempt
    {
        bool waits = false;
        tcp::socket::wait_type direction = tcp::socket::wait_read;
        beast::error_code ec;
        std::size_t bytes = 0;
    };
    Attempt Try(Step step, asio::mutable_buffer buffer);

    static constexpr std::size_t kRecordBytes = 16 * 1024;
    static std::vector<unsigned char>& Scratch();

    template <class Buffer, class Buffers>
    static Buffer FirstOf(const Buffers& buffers)
    {
        for (auto it = asio::buffer_sequence_begin(buffers);
             it != asio::buffer_sequence_end(buffers); ++it)
        {
            if (Buffer b(*it); b.size() > 0)
            {
                return b;
            }
        }
        return Buffer();
    }

    // One operation: tried at once, then again each time the socket is ready. A result that
    // comes at the first try is handed over through the executor, never from within the call
    // that started it.
    template <bool WithBytes>
    struct Operation
    {
        TlsStream& stream;
        Step step;
        asio::mutable_buffer buffer;
        bool scratch = false;              // `buffer` is the thread's scratch copy
        std::vector<unsigned char> owned;  // what `buffer` points into once it had to wait
        bool started = false;
        bool finished = false;
        Attempt result{};

        template <class Self>
        void operator()(Self& self, beast::error_code waited = {})
        {
            if (!finished)
            {
                if (waited)
                {
                    result = Attempt{false, tcp::socket::wait_read, waited, 0};
                }
                else
                {
                    result = stream.Try(step, buffer);
                }
                if (result.waits)
                {
                    if (scratch)
                    {
                        // The next operation on this thread reuses the scratch copy.
                        const auto* bytes = static_cast<const unsigned char*>(buffer.data());
                        owned.assign(bytes, bytes + buffer.size());
                        buffer = asio::buffer(owned);
                        scratch = false;
                    }
                    started = true;
                    return stream.socket_.async_wait(result.direction, std::move(self));
                }
                finished = true;
                if (!started)
                {
                    started = true;
                    return asio::post(std::move(self));
                }
            }
            if constexpr (WithBytes)
            {
                self.complete(result.ec, result.bytes);
            }
            else
            {
                self.complete(result.ec);
            }
        }
    };

    template <bool WithBytes, class Handler>
    auto Start(Step step, asio::mutable_buffer buffer, bool scratch, Handler&& handler)
    {
        using Signature = std::conditional_t<WithBytes, void(beast::error_code, std::size_t),
                                             void(beast::error_code)>;
        return asio::async_compose<Handler, Signature>(
            Operation<WithBytes>{*this, step, buffer, scratch, {}}, handler, socket_);
    }

    tcp::socket socket_;
    SSL* ssl_ = nullptr;
    asio::steady_timer deadline_;
    // Held while a deadline runs: a deadline that fires as the stream goes finds it gone.
    std::shared_ptr<TlsStream*> alive_;
};

// The listener's end of a WebSocket connection: close_notify both ways, then the socket's own
// teardown.
struct TlsTeardown
{
    TlsStream& stream;
    beast::role_type role;
    int stage = 0;
    beast::error_code first{};

    template <class Self>
    void operator()(Self& self, beast::error_code ec = {})
    {
        switch (stage++)
        {
            case 0:
                return stream.async_shutdown(std::move(self));
            case 1:
                first = ec;
                return beast::websocket::async_teardown(role, stream.socket(), std::move(self));
            default:
                self.complete(first ? first : ec);
        }
    }
};

template <class Handler>
void async_teardown(beast::role_type role, TlsStream& stream, Handler&& handler)
{
    asio::async_compose<Handler, void(beast::error_code)>(TlsTeardown{stream, role}, handler,
                                                          stream.socket());
}

}  // namespace Net::Detail
