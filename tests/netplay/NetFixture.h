// The real server on 127.0.0.1, port 0, on its own thread, and a networked table of headless
// devices that balances its frames against the server's counts.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "NetTable.h"
#include "mp/MpFixture.h"
#include "session/PhotonManager.h"
#include "table/GameScene.h"

namespace kaz::test {

// A round at virtual time sends a minute's calls in a fraction of a second of real time.
inline server::Limits lockstepLimits() {
    server::Limits limits;
    limits.callsPerSecond = 1000000;
    return limits;
}

inline NetTableOptions tableOptions(TestServer& server, NetTableOptions::Match match, int devices,
                                    int seats, std::uint64_t seed) {
    NetTableOptions options;
    options.url = server.url();
    options.match = match;
    options.devices = devices;
    options.seats = seats;
    options.seed = seed;
    options.serverFrames = [&server] {
        const server::FrameCounts f = server.server().frames();
        return ServerFrames{f.read, f.queued, f.discarded, server.server().stats().connections};
    };
    if (server.clock() != nullptr) {
        options.advanceServer = [&server](double seconds) { server.advance(seconds); };
    }
    return options;
}

// Every alive device of the table is in a room of `members` members.
inline bool allSeated(NetTable& table, std::size_t members) {
    for (int i = 0; i < table.deviceCount(); ++i) {
        if (!table.alive(i)) {
            continue;
        }
        const HarnessClient* client = table.device(i).client;
        if (client == nullptr || !client->inRoom() || client->members().size() != members) {
            return false;
        }
    }
    return true;
}

inline PhotonManager* sessionOf(NetTable::Device& device) {
    GameScene* table = device.table();
    return table != nullptr ? table->mPhotonMgr : nullptr;
}

}  // namespace kaz::test
