// A node of the relay's protocol played by the test, for what the real server never does:
// a WebSocket listener on 127.0.0.1, port 0, on a thread of its own, that answers each
// message a client sends with the messages the test's script gives (none: it says
// nothing). It answers WebSocket pings as any peer does, so a node that stops answering
// messages is noticed by the client's own silence timer only. It counts its connections
// and the joins it was sent.
#pragma once

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kaz/kaz.pb.h"

namespace kaz::test {

class FakeNode {
public:
    // The answer to `message`, the `connection`th one the node accepted (from 0).
    using Script = std::function<std::vector<wire::ServerMessage>(
        int connection, const wire::ClientMessage& message)>;

    FakeNode() : mAcceptor(mIo, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
        accept();
        mThread = std::thread([this] { mIo.run(); });
    }
    ~FakeNode() {
        mIo.stop();
        mThread.join();
    }
    FakeNode(const FakeNode&) = delete;
    FakeNode& operator=(const FakeNode&) = delete;

    // Set before a client connects.
    void setScript(Script script) {
        const std::lock_guard lock(mMutex);
        mScript = std::move(script);
    }
    [[nodiscard]] std::string url() const {
        return "ws://127.0.0.1:" + std::to_string(mAcceptor.local_endpoint().port()) + "/";
    }
    [[nodiscard]] int connections() const { return mConnections; }
    // Closes every open connection with a close frame of this code, as a server does.
    void closeAll(std::uint16_t code) {
        boost::asio::post(mIo, [this, code] {
            for (const auto& connection : mOpen) {
                connection->ws.async_close(
                    boost::beast::websocket::close_reason(
                        static_cast<boost::beast::websocket::close_code>(code), "closing"),
                    [connection](boost::system::error_code) {});
            }
            mOpen.clear();
        });
    }
    [[nodiscard]] int joins() const { return mJoins; }

    // What a node says to a greeting: its welcome (a node that keeps places, so that the
    // client watches it with its keep-alive) and the lobby.
    static std::vector<wire::ServerMessage> greeting(bool lobby = true) {
        std::vector<wire::ServerMessage> out(1);
        out[0].mutable_welcome()->set_server_version("fake");
        out[0].mutable_welcome()->set_resume_window_ms(30000);
        if (lobby) {
            out.emplace_back().mutable_lobby_joined();
        }
        return out;
    }
    static std::vector<wire::ServerMessage> redirect(const std::string& address,
                                                     wire::Request request) {
        std::vector<wire::ServerMessage> out(1);
        wire::Redirect& to = *out[0].mutable_redirect();
        to.set_address(address);
        to.set_room("Elsewhere");
        to.set_claim_token("claim");
        to.set_request(request);
        return out;
    }
    // Whether `message` asks for a room (by name, at random, or a new one).
    static bool isRequest(const wire::ClientMessage& message) {
        return message.has_join_room() || message.has_join_random_room() ||
               message.has_create_room();
    }

private:
    using Socket = boost::asio::ip::tcp::socket;
    using Stream = boost::beast::websocket::stream<Socket>;

    struct Connection {
        explicit Connection(Socket socket) : ws(std::move(socket)) {}
        Stream ws;
        boost::beast::flat_buffer in;
        int number = 0;
    };

    void accept() {
        mAcceptor.async_accept([this](boost::system::error_code error, Socket socket) {
            if (error) {
                return;
            }
            auto connection = std::make_shared<Connection>(std::move(socket));
            connection->number = mConnections++;
            mOpen.push_back(connection);
            connection->ws.binary(true);
            connection->ws.async_accept([this, connection](boost::system::error_code e) {
                if (!e) {
                    read(connection);
                }
            });
            accept();
        });
    }

    void read(const std::shared_ptr<Connection>& connection) {
        connection->ws.async_read(
            connection->in, [this, connection](boost::system::error_code error, std::size_t) {
                if (error) {
                    return;
                }
                wire::ClientMessage message;
                const auto data = connection->in.cdata();
                const bool parsed =
                    message.ParseFromArray(data.data(), static_cast<int>(data.size()));
                connection->in.consume(connection->in.size());
                if (parsed) {
                    if (message.has_join_room()) {
                        ++mJoins;
                    }
                    Script script;
                    {
                        const std::lock_guard lock(mMutex);
                        script = mScript;
                    }
                    const auto answers = script ? script(connection->number, message)
                                                : std::vector<wire::ServerMessage>{};
                    for (const wire::ServerMessage& answer : answers) {
                        boost::system::error_code ignored;
                        connection->ws.write(boost::asio::buffer(answer.SerializeAsString()),
                                             ignored);
                    }
                }
                read(connection);
            });
    }

    boost::asio::io_context mIo;
    boost::asio::ip::tcp::acceptor mAcceptor;
    std::vector<std::shared_ptr<Connection>> mOpen;  // used on the node's thread only
    std::mutex mMutex;
    Script mScript;
    std::atomic<int> mConnections{0};
    std::atomic<int> mJoins{0};
    std::thread mThread;
};

}  // namespace kaz::test
