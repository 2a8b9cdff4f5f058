// A Redis reply as the rest of the server sees it: a copy of the client library's reply
// tree, so that no caller includes that library's headers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kaz::server {

struct RedisReply {
    enum class Type { Nil, Integer, String, Status, Error, Array };

    Type type = Type::Nil;
    std::int64_t integer = 0;
    std::string text;  // a string's bytes, a status line or an error message
    std::vector<RedisReply> elements;

    // A reply that never reached Redis or never came back (no connection, lost on the way).
    static RedisReply failure(std::string message) {
        RedisReply reply;
        reply.type = Type::Error;
        reply.text = std::move(message);
        return reply;
    }
    [[nodiscard]] bool error() const { return type == Type::Error; }
    [[nodiscard]] bool nil() const { return type == Type::Nil; }
};

}  // namespace kaz::server
