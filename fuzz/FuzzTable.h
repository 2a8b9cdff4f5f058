// What the game's fuzz targets share: a reader that turns the fuzzer's bytes into choices,
// and a connected table of two to four seats in a room whose service is the sessions'
// recording client (no network), dealt or not, as a device of that room has it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cards/Card.h"
#include "cards/Constants.h"
#include "cards/Player.h"
#include "data/PreferenceManager.h"
#include "platform/App.h"
#include "platform/Node.h"
#include "session/Messages.h"
#include "session/RecordingClient.h"
#include "table/GameScene.h"
#include "table/TableLayout.h"

namespace kaz::fuzz {

inline void require(bool holds) {
    if (!holds) {
        std::abort();
    }
}

// The fuzzer's bytes, read front to back; past the end every read gives zeros.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : mData(data), mSize(size) {}

    [[nodiscard]] bool empty() const { return mAt >= mSize; }
    std::uint8_t byte() { return mAt < mSize ? mData[mAt++] : 0; }
    // A number from `low` to `high`, both included.
    std::int32_t in(std::int32_t low, std::int32_t high) {
        const auto span = static_cast<std::uint32_t>(high - low) + 1U;
        std::uint32_t raw = byte();
        if (span > 256U) {
            raw = raw << 8U | byte();
        }
        return low + static_cast<std::int32_t>(raw % span);
    }
    std::int32_t int32() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            value = value << 8U | byte();
        }
        return static_cast<std::int32_t>(value);
    }
    std::string text(std::size_t limit) {
        const std::size_t length = std::min<std::size_t>(byte(), limit);
        std::string out;
        while (out.size() < length && !empty()) {
            out.push_back(static_cast<char>(byte()));
        }
        return out;
    }

private:
    const std::uint8_t* mData;
    std::size_t mSize;
    std::size_t mAt = 0;
};

// The check's view of a room where the first `seats` actors sit, actor 1 is the master and
// `turn` holds the turn (0: nobody's).
class SeatedRoom final : public CallContext {
public:
    SeatedRoom(std::int32_t seats, std::int32_t turn) : mSeats(seats), mTurn(turn) {}
    [[nodiscard]] bool isSeated(std::int32_t actor) const override {
        return actor >= 1 && actor <= mSeats;
    }
    [[nodiscard]] bool isRoomMember(std::int32_t actor) const override { return isSeated(actor); }
    [[nodiscard]] std::int32_t masterActor() const override { return 1; }
    [[nodiscard]] std::int32_t turnActor() const override { return mTurn; }

private:
    std::int32_t mSeats;
    std::int32_t mTurn;
};

class Table {
public:
    static constexpr double FRAME = 1.0 / 60.0;

    // A room of `seats` people, this device being actor `local` (actor 1 is the master).
    Table(std::int32_t seats, std::int32_t local) {
        app->logger().setSink([](std::string_view) {});
        PreferenceManager::useMemoryStore(*app);
        registerTableScenes(*app);
        app->scenes().add("TitleScene", [](Node& root) { root.createChild("Title"); });
        testing::installRecordingClient(*app, sent, client);
        Constants& constants = Constants::of(*app);
        constants.PLAY_LOCAL = false;
        constants.NUM_OF_PLAYERS = seats;
        require(app->loadSceneNow(TableLayout::sceneFor(seats)));
        table = app->findObject(TableLayout::TABLE)->getComponent<GameScene>();
        app->advance(FRAME);
        require(client != nullptr && table != nullptr);
        client->room = testing::roomOfPeople(seats, local);
        client->master = local == 1;
    }

    // The room's start as the master sends it: the seats, then the card order and the deal.
    void start() {
        client->onRemoteCall.raise(RemoteCall{"onWaitTimeOver", {}, 1});
        app->advance(FRAME);
    }
    void deal() {
        client->onRemoteCall.raise(
            RemoteCall{"setCardIndices", {table->getShuffledCardIndices()}, 1});
        app->advance(4.0);
    }

    // Every card of the round is in exactly one place: the draw pile, the discard pile or
    // one hand. Once dealt there are 54 (or none, between a round and the next one's cards).
    void checkCards(bool dealt) const {
        std::set<const Card*> seen;
        std::size_t count = 0;
        const auto add = [&](const std::vector<Card*>& cards) {
            for (const Card* card : cards) {
                require(card != nullptr);
                require(seen.insert(card).second);
                ++count;
            }
        };
        add(table->round.drawPile);
        add(table->round.discards);
        for (const Player* player : table->round.seats) {
            require(player != nullptr);
            add(player->mCards);
        }
        if (count > 54 || (dealt && !table->round.seats.empty() && count != 54 && count != 0)) {
            std::fprintf(stderr, "cards: %zu in all (pile %zu, discards %zu, %zu seats)\n", count,
                         table->round.drawPile.size(), table->round.discards.size(),
                         table->round.seats.size());
            std::abort();
        }
    }

    std::unique_ptr<App> app = App::headless(1234);
    std::vector<testing::SentCall> sent;
    testing::RecordingClient* client = nullptr;
    GameScene* table = nullptr;
};

}  // namespace kaz::fuzz
