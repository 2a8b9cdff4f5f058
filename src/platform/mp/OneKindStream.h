// A stream layer under a WebSocket that hands every read and write to the stream below with
// one kind of buffer list and one kind of completion. The WebSocket library makes each of its
// reads and writes with a handler type of its own, and every such type builds the whole chain
// of templates below it again (the TLS layer's the heaviest); through this layer the chain is
// built once per stream. The handlers run as they would without it: the I/O contexts here run
// on one thread, and a handler's executor is the stream's own.
#pragma once

#include <boost/asio/async_result.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/websocket/teardown.hpp>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace kaz {

// A read's or a write's completion, whatever the handler behind it.
class IoCompletion {
public:
    template <class Handler>
    static IoCompletion wrap(Handler&& handler) {
        IoCompletion done;
        done.mCall = std::make_unique<Call<std::decay_t<Handler>>>(std::forward<Handler>(handler));
        return done;
    }

    void operator()(boost::beast::error_code ec, std::size_t bytes) { mCall->run(ec, bytes); }

private:
    struct CallBase {
        virtual ~CallBase() = default;
        virtual void run(boost::beast::error_code ec, std::size_t bytes) = 0;
    };
    template <class Handler>
    struct Call final : CallBase {
        explicit Call(Handler h) : handler(std::move(h)) {}
        void run(boost::beast::error_code ec, std::size_t bytes) override { handler(ec, bytes); }
        Handler handler;
    };
    IoCompletion() = default;
    std::unique_ptr<CallBase> mCall;
};

// The buffers of a buffer sequence, as a list.
template <class Buffer, class Buffers>
std::vector<Buffer> bufferList(const Buffers& buffers) {
    std::vector<Buffer> list;
    for (auto it = boost::asio::buffer_sequence_begin(buffers);
         it != boost::asio::buffer_sequence_end(buffers); ++it) {
        list.emplace_back(*it);
    }
    return list;
}

// Passes every read and write to the stream below as it is asked, with a buffer list and an
// IoCompletion.
template <class Next>
class OneKindStream {
public:
    using next_layer_type = Next;
    using executor_type = typename Next::executor_type;

    template <class... Args>
    explicit OneKindStream(Args&&... args) : mNext(std::forward<Args>(args)...) {}

    executor_type get_executor() noexcept { return mNext.get_executor(); }
    Next& next_layer() noexcept { return mNext; }
    const Next& next_layer() const noexcept { return mNext; }

    template <class Buffers, class Handler>
    auto async_read_some(const Buffers& buffers, Handler&& handler) {
        return boost::asio::async_initiate<Handler, void(boost::beast::error_code, std::size_t)>(
            [this](auto&& ready, const Buffers& data) {
                readSome(bufferList<boost::asio::mutable_buffer>(data),
                         IoCompletion::wrap(std::forward<decltype(ready)>(ready)));
            },
            handler, buffers);
    }

    template <class Buffers, class Handler>
    auto async_write_some(const Buffers& buffers, Handler&& handler) {
        return boost::asio::async_initiate<Handler, void(boost::beast::error_code, std::size_t)>(
            [this](auto&& ready, const Buffers& data) {
                writeSome(bufferList<boost::asio::const_buffer>(data),
                          IoCompletion::wrap(std::forward<decltype(ready)>(ready)));
            },
            handler, buffers);
    }

private:
    void readSome(const std::vector<boost::asio::mutable_buffer>& buffers, IoCompletion done) {
        mNext.async_read_some(buffers, std::move(done));
    }
    void writeSome(const std::vector<boost::asio::const_buffer>& buffers, IoCompletion done) {
        mNext.async_write_some(buffers, std::move(done));
    }

    Next mNext;
};

template <class Next, class Handler>
void async_teardown(boost::beast::role_type role, OneKindStream<Next>& stream, Handler&& handler) {
    using boost::beast::websocket::async_teardown;
    async_teardown(role, stream.next_layer(), std::forward<Handler>(handler));
}

template <class Next>
void teardown(boost::beast::role_type role, OneKindStream<Next>& stream,
              boost::beast::error_code& ec) {
    using boost::beast::websocket::teardown;
    teardown(role, stream.next_layer(), ec);
}

}  // namespace kaz
