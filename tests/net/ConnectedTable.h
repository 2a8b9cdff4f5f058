// A table whose session has a connected recording client, for what goes over the wire:
// `connect(people, localActor)` starts a table of that many seats in a room of that many
// members, this device being `localActor`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "RecordingClient.h"
#include "table/TableFixture.h"

namespace kaz::testing {

class ConnectedTable : public TableTest {
protected:
    std::vector<SentCall> sent;
    RecordingClient* client = nullptr;

    void connect(std::int32_t people, std::int32_t localActor) {
        installRecordingClient(*app, sent, client);
        Constants::of(*app).PLAY_LOCAL = false;
        Constants::of(*app).NUM_OF_PLAYERS = people;
        ASSERT_TRUE(app->loadSceneNow(TableLayout::SCENE_4P));
        table = app->findObject(TableLayout::TABLE)->getComponent<GameScene>();
        app->advance(kFrame);
        ASSERT_NE(client, nullptr);
        client->room = roomOfPeople(people, localActor);
    }
    // The calls sent of that method, in the order sent.
    [[nodiscard]] std::vector<const SentCall*> sentCalls(const std::string& method) const {
        std::vector<const SentCall*> found;
        for (const SentCall& call : sent) {
            if (call.method == method) {
                found.push_back(&call);
            }
        }
        return found;
    }
};

}  // namespace kaz::testing
