#include "WireFigures.h"

#include <cstdio>
#include <exception>
#include <map>

#include "ServerOptions.h"
#include "session/Messages.h"

namespace kaz::load {

namespace {

// A call's figures on the status page go by the message's number.
std::string label(Msg message) {
    return std::to_string(messageRow(message).number());
}

std::uint64_t figure(const std::vector<std::string>& admins, const std::string& key) {
    std::uint64_t sum = 0;
    for (const std::string& admin : admins) {
        sum += kaz::tools::statusFigure(admin, key);
    }
    return sum;
}

double per(std::uint64_t bytes, std::uint64_t count) {
    return count == 0 ? 0.0 : static_cast<double>(bytes) / static_cast<double>(count);
}

}  // namespace

WireReading readWire(const std::vector<std::string>& admins) {
    WireReading r;
    r.in = figure(admins, "wire_in_bytes");
    r.out = figure(admins, "wire_out_bytes");
    r.keepAlive = figure(admins, "keep_alive_in_bytes") + figure(admins, "keep_alive_out_bytes");
    const std::string card = label(Msg::onCardDroppedByOtherPlayer);
    r.cardIn = figure(admins, "call_in_" + card + "_frames");
    r.cardBytes = figure(admins, "call_in_" + card + "_bytes") +
                  figure(admins, "call_out_" + card + "_bytes");
    const std::string ack = label(Msg::onAckTurnOver);
    r.turnOverBytes =
        figure(admins, "call_in_" + ack + "_bytes") + figure(admins, "call_out_" + ack + "_bytes");
    return r;
}

server::CallTimes::Reading readCallTimes(const std::vector<std::string>& admins,
                                         std::uint32_t method) {
    using server::CallTimes;
    CallTimes::Reading sum;
    const std::string lead = "call_relay_" + std::to_string(method) + "_";
    const auto number = [](const std::map<std::string, std::string>& page, const std::string& key) {
        const auto found = page.find(key);
        if (found == page.end()) {
            return std::uint64_t{0};
        }
        try {
            return static_cast<std::uint64_t>(std::stoull(found->second));
        } catch (const std::exception&) {
            return std::uint64_t{0};
        }
    };
    for (const std::string& admin : admins) {
        const std::map<std::string, std::string> page = kaz::tools::readStatus(admin);
        sum.count += number(page, lead + "count");
        sum.sumMicros += number(page, lead + "us_sum");
        for (std::size_t b = 0; b < CallTimes::kBuckets; ++b) {
            const std::string bound = b < CallTimes::kBoundsMicros.size()
                                          ? std::to_string(CallTimes::kBoundsMicros[b])
                                          : std::string("inf");
            sum.buckets[b] += number(page, std::string(lead).append("us_le_").append(bound));
        }
    }
    return sum;
}

server::CallTimes::Reading callTimesSince(const server::CallTimes::Reading& before,
                                          const server::CallTimes::Reading& after) {
    server::CallTimes::Reading out;
    const auto less = [](std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; };
    out.count = less(after.count, before.count);
    out.sumMicros = less(after.sumMicros, before.sumMicros);
    for (std::size_t b = 0; b < out.buckets.size(); ++b) {
        out.buckets[b] = less(after.buckets[b], before.buckets[b]);
    }
    return out;
}

void printWire(const WireReading& before, const WireReading& after, std::uint64_t turns) {
    const std::uint64_t in = after.in - before.in;
    const std::uint64_t out = after.out - before.out;
    if (turns == 0 || in + out == 0) {
        return;
    }
    const std::uint64_t turnOver = after.turnOverBytes - before.turnOverBytes;
    std::printf(
        "bytes_per_turn=%.1f bytes_per_turn_down=%.1f bytes_per_turn_up=%.1f "
        "bytes_per_card_play=%.1f turn_over_ack_share=%.3f keep_alive_bytes_per_turn=%.1f\n",
        per(in + out, turns), per(out, turns), per(in, turns),
        per(after.cardBytes - before.cardBytes, after.cardIn - before.cardIn),
        per(turnOver, in + out), per(after.keepAlive - before.keepAlive, turns));
}

}  // namespace kaz::load
