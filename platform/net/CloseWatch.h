#pragma once
// Private to platform/net: the stream layer under the listener's WebSocket stream that sees
// the close frames the listener writes. It remembers the code of the last one, and answers a
// close code no peer may send (above 4999, which the WebSocket library lets through and would
// echo) with a protocol error.

#include <array>
#include <cstdint>
#include <utility>

#include "platform/net/NetDetail.h"

namespace Net::Detail
{
template <class Next>
class CloseWatch
{
public:
    using executor_type = typename Next::executor_type;
    using next_layer_type = Next;

    template <class... Args>
    explicit CloseWatch(Args&&... args) : next_(std::forward<Args>(args)...)
    {
    }

    executor_type get_executor() noexcept { return next_.get_executor(); }
    Next& next_layer() noexcept { return next_; }
    const Next& next_layer() const noexcept { return next_; }

    template <class Buffers, class Handler>
    void async_read_some(const Buffers& buffers, Handler&& handler)
    {
        next_.async_read_some(buffers, std::forward<Handler>(handler));
    }

    template <class Buffers, class Handler>
    void async_write_some(const Buffers& buffers, Handler&& handler)
    {
        // The library writes a close frame of its own in one piece, code only: 0x88, length 2,
        // the code. Text frames hold JSON, which never has a raw 0x02, so nothing else matches.
        if (asio::buffer_size(buffers) == frame_.size())
        {
            asio::buffer_copy(asio::buffer(frame_), buffers);
            if (frame_[0] == 0x88 && frame_[1] == 0x02)
            {
                if (refuse_)
                {
                    frame_[2] = 0x03;  // 1002, protocol error
                    frame_[3] = 0xEA;
                }
                sent_ = static_cast<std::uint16_t>(frame_[2] << 8 | frame_[3]);
                next_.async_write_some(asio::buffer(frame_), std::forward<Handler>(handler));
                return;
            }
        }
        next_.async_write_some(buffers, std::forward<Handler>(handler));
    }

    // The peer's close frame carried a code no peer may send: the answer is a protocol error.
    void RefuseClose(std::uint16_t code) { refuse_ = code; }
    std::uint16_t refusedClose() const { return refuse_; }
    // The code of the last close frame written; 0 when none was.
    std::uint16_t sentClose() const { return sent_; }

private:
    Next next_;
    std::array<unsigned char, 4> frame_{};
    std::uint16_t refuse_ = 0;
    std::uint16_t sent_ = 0;
};

template <class Next, class Handler>
void async_teardown(beast::role_type role, CloseWatch<Next>& stream, Handler&& handler)
{
    using beast::websocket::async_teardown;
    async_teardown(role, stream.next_layer(), std::forward<Handler>(handler));
}

template <class Next>
void teardown(beast::role_type role, CloseWatch<Next>& stream, beast::error_code& ec)
{
    using beast::websocket::teardown;
    teardown(role, stream.next_layer(), ec);
}

}  // namespace Net::Detail
