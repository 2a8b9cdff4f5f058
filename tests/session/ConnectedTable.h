// A table whose session has a connected recording client, for what goes over the wire:
// `connect(people, localActor)` starts a table of that many seats in a room of that many
// members, this device being `localActor`.
#pragma once

#include <cstdint>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "RecordingClient.h"
#include "cards/Card.h"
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
    // A call from another member comes in.
    void hear(std::int32_t sender, const std::string& method, std::vector<CallValue> args) {
        client->onRemoteCall.raise(RemoteCall{method, std::move(args), sender});
    }
    // The master deals the round: its cards in the deck's own order.
    void dealFrom(std::int32_t master) {
        hear(master, "onWaitTimeOver", {});
        std::vector<std::int32_t> order(54);
        std::iota(order.begin(), order.end(), 0);
        hear(master, "setCardIndices", {order});
        run(4.0);
    }
    // The member leaves the room; with `masterComesHere`, this device becomes the master
    // before it hears so.
    void leaves(std::int32_t actor, bool masterComesHere = false) {
        std::shared_ptr<RoomMember> gone;
        for (auto it = client->room.begin(); it != client->room.end(); ++it) {
            if ((*it)->actorNumber == actor) {
                gone = *it;
                client->room.erase(it);
                break;
            }
        }
        ASSERT_NE(gone, nullptr);
        if (masterComesHere) {
            client->master = true;
            client->onMasterClientChanged.raise(client->localMember());
        }
        client->onMemberLeft.raise(gone);
    }
    // The player of `actor` plays a number card of its hand (the open card made to fit it),
    // as its device sends it; false when the hand holds none.
    bool hearNumberCard(std::int32_t actor) {
        Player* mover = table->playerById(actor);
        if (mover == nullptr) {
            return false;
        }
        for (const Card* card : mover->mCards) {
            if (card->ACTION == ACTION_CARDS::None) {
                table->round.color = card->COLOR;
                table->round.rank = card->RANK;
                hear(actor, "onCardDroppedByOtherPlayer",
                     {actor, static_cast<std::int32_t>(card->COLOR), card->RANK,
                      static_cast<std::int32_t>(card->ACTION), card->SCORE});
                return true;
            }
        }
        return false;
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
