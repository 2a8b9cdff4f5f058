// A headless table on the manual clock with a seeded generator: the table scenes, a
// stand-in "TitleScene", preferences in memory. Helpers drive it as a person would (taps
// through the app's input) and stack the cards so that a chosen situation comes up: a
// hand, the open card, the top of the draw pile. Stacking swaps card objects between the
// piles and hands, so every round keeps its 54 cards.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cards/Card.h"
#include "cards/Constants.h"
#include "data/PreferenceManager.h"
#include "platform/App.h"
#include "platform/Node.h"
#include "session/PhotonManager.h"
#include "table/GameScene.h"
#include "table/TableLayout.h"
#include "table/Timer.h"

namespace kaz::testing {

// A card written as "R5", "G12", "W13" (colour letter R G B Y, W for the wild cards, and
// the rank).
struct CardName {
    CARD_COLORS color;
    std::int32_t rank;
};

inline CardName parseCard(const std::string& word) {
    CARD_COLORS color = CARD_COLORS::COLOR_BLACK;
    switch (word.at(0)) {
        case 'R':
            color = CARD_COLORS::COLOR_RED;
            break;
        case 'G':
            color = CARD_COLORS::COLOR_GREEN;
            break;
        case 'B':
            color = CARD_COLORS::COLOR_BLUE;
            break;
        case 'Y':
            color = CARD_COLORS::COLOR_YELLOW;
            break;
        default:
            break;
    }
    return {color, std::stoi(word.substr(1))};
}

inline std::vector<CardName> parseCards(const std::string& text) {
    std::vector<CardName> cards;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        if (end > at) {
            cards.push_back(parseCard(text.substr(at, end - at)));
        }
        at = end + 1;
    }
    return cards;
}

inline std::string describe(const Card* card) {
    if (card == nullptr) {
        return "null";
    }
    static constexpr char kLetters[] = {'R', 'G', 'B', 'Y', 'W', 'N'};
    return kLetters[static_cast<int>(card->COLOR)] + std::to_string(card->RANK);
}

inline std::string describe(const std::vector<Card*>& cards) {
    std::string text;
    for (const Card* card : cards) {
        if (!text.empty()) {
            text += ' ';
        }
        text += describe(card);
    }
    return text;
}

class TableTest : public ::testing::Test {
protected:
    static constexpr double kFrame = 1.0 / 60.0;

    std::unique_ptr<App> app = App::headless(1234);
    GameScene* table = nullptr;
    std::vector<std::string> logLines;

    void SetUp() override {
        app->logger().setSink([this](std::string_view line) { logLines.emplace_back(line); });
        PreferenceManager::useMemoryStore(*app);
        registerTableScenes(*app);
        app->scenes().add("TitleScene", [](Node& root) { root.createChild("Title"); });
    }

    // Starts a local table of `seats` seats and runs it until the person's first turn.
    void startTable(std::int32_t seats, std::uint64_t seed = 1234) {
        app->random().seed(seed);
        Constants& constants = Constants::of(*app);
        constants.NUM_OF_PLAYERS = seats;
        constants.PLAY_LOCAL = true;
        ASSERT_TRUE(app->loadSceneNow(seats == 2 ? TableLayout::SCENE_2P : TableLayout::SCENE_4P));
        Node* node = app->findObject(TableLayout::TABLE);
        ASSERT_NE(node, nullptr);
        table = node->getComponent<GameScene>();
        ASSERT_NE(table, nullptr);
        ASSERT_TRUE(runUntil([this] { return table->round.turn == 0; }, 10.0));
    }

    PhotonManager& session() const { return *table->mPhotonMgr; }
    Player& seat(std::int32_t index) const { return *table->seatPlayer(index); }
    std::vector<Card*>& hand(std::int32_t index) const { return seat(index).mCards; }

    Node& node(std::string_view name) const {
        Node* found = app->findObject(name);
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }
    Node& seatNode(std::string_view base, std::int32_t seatIndex) const {
        return node(TableLayout::seatNode(base, seatIndex));
    }

    // Frames of 1/60 s until the condition holds (true) or the time is up (false).
    template <class Pred>
    bool runUntil(Pred pred, double seconds) {
        const double end = app->time() + seconds;
        while (app->time() < end) {
            if (pred()) {
                return true;
            }
            app->advance(kFrame);
        }
        return pred();
    }
    void run(double seconds) { app->advance(seconds); }

    // A person's tap on the node, delivered in the next frame.
    bool tap(const Node& target) {
        const bool queued = app->input().tap(target);
        app->advance(kFrame);
        return queued;
    }
    bool tapCard(const std::string& name) {
        Card* card = findIn(hand(0), parseCard(name));
        EXPECT_NE(card, nullptr) << name << " not in " << describe(hand(0));
        return card != nullptr && tap(card->node());
    }
    void pressBack() {
        app->input().keyDown(Key::Back);
        app->advance(kFrame);
        app->input().keyUp(Key::Back);
        app->advance(kFrame);
    }

    static Card* findIn(const std::vector<Card*>& cards, CardName name) {
        for (Card* card : cards) {
            if (card->COLOR == name.color && card->RANK == name.rank) {
                return card;
            }
        }
        return nullptr;
    }

    // Every list that holds the round's cards.
    std::vector<std::vector<Card*>*> holders() const {
        std::vector<std::vector<Card*>*> lists{&table->round.drawPile, &table->round.discards};
        for (Player* player : table->round.seats) {
            lists.push_back(&player->mCards);
        }
        return lists;
    }

    // Where a card is: its list and position.
    std::pair<std::vector<Card*>*, std::size_t> locate(CardName name) const {
        for (auto* list : holders()) {
            for (std::size_t i = 0; i < list->size(); ++i) {
                Card* card = (*list)[i];
                if (card->COLOR == name.color && card->RANK == name.rank) {
                    return {list, i};
                }
            }
        }
        ADD_FAILURE() << "no card " << static_cast<int>(name.color) << "/" << name.rank;
        return {nullptr, 0};
    }

    // Puts the named card at `slot` of `list`, swapping with whatever was there.
    void place(CardName name, std::vector<Card*>& list, std::size_t slot) {
        auto [from, at] = locate(name);
        ASSERT_NE(from, nullptr);
        ASSERT_LT(slot, list.size());
        std::swap((*from)[at], list[slot]);
    }

    // The seat's hand becomes exactly these cards; its other cards go to the front of the
    // draw pile, missing ones come from wherever they are.
    void setHand(std::int32_t seatIndex, const std::string& cards) {
        std::vector<Card*>& target = hand(seatIndex);
        const auto names = parseCards(cards);
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i < target.size()) {
                place(names[i], target, i);
            } else {
                auto [from, at] = locate(names[i]);
                ASSERT_NE(from, nullptr);
                Card* card = (*from)[at];
                from->erase(from->begin() + static_cast<std::ptrdiff_t>(at));
                target.push_back(card);
            }
        }
        while (target.size() > names.size()) {
            table->round.drawPile.insert(table->round.drawPile.begin(), target.back());
            target.pop_back();
        }
        syncNodes();
    }
    // The open card of the discard pile, and the colour and rank to match.
    void setOpenCard(const std::string& name, CARD_COLORS colorToMatch = CARD_COLORS::COLOR_NONE) {
        place(parseCard(name), table->round.discards, table->round.discards.size() - 1);
        Card* top = table->round.discards.back();
        table->round.color = colorToMatch == CARD_COLORS::COLOR_NONE ? top->COLOR : colorToMatch;
        table->round.rank = top->RANK;
        syncNodes();
    }
    // The next cards drawn, first drawn first.
    void setDrawOrder(const std::string& cards) {
        const auto names = parseCards(cards);
        for (std::size_t i = 0; i < names.size(); ++i) {
            place(names[i], table->round.drawPile, table->round.drawPile.size() - 1 - i);
        }
        syncNodes();
    }

    // Moves cards from the draw pile onto the discard pile (under the open card) until
    // the pile holds `count`.
    void thinPileTo(std::size_t count) {
        Card* open = table->round.discards.back();
        table->round.discards.pop_back();
        while (table->round.drawPile.size() > count) {
            table->round.discards.push_back(table->round.drawPile.front());
            table->round.drawPile.erase(table->round.drawPile.begin());
        }
        table->round.discards.push_back(open);
        syncNodes();
    }
    // Puts every card object where its list says and lays the hands out.
    void syncNodes() {
        for (Card* card : table->round.drawPile) {
            card->node().setParent(*table->view.cardRoot);
            card->turnUpCard(false);
            card->node().setActive(false);
        }
        for (Card* card : table->round.discards) {
            card->node().setParent(*table->view.discardPile);
            card->node().setActive(true);
            card->turnUpCard(true);
        }
        for (Player* player : table->round.seats) {
            for (Card* card : player->mCards) {
                card->node().setParent(
                    *table->view.handAnchors[static_cast<std::size_t>(player->mSeatID)]);
                card->node().setActive(true);
                card->turnUpCard(player->mSeatID == 0);
            }
            table->sortCards(*player);
        }
    }

    // Begins the seat's turn again after stacking, as the session begins a turn.
    void restartTurn(std::int32_t seatIndex) {
        table->cancelInvoke("showAnnounceKAZ");
        table->cancelInvoke("showTakeFromDeck");
        session().setNextPlayerTurn(seat(seatIndex).mID, 0);
    }

    // The round's invariants: each card in exactly one list, 54 in all, and a valid turn.
    [[nodiscard]] ::testing::AssertionResult invariantsHold() const {
        std::set<const Card*> seen;
        std::size_t count = 0;
        for (auto* list : holders()) {
            for (const Card* card : *list) {
                ++count;
                if (!seen.insert(card).second) {
                    return ::testing::AssertionFailure() << "card twice: " << describe(card);
                }
            }
        }
        if (count != 54) {
            return ::testing::AssertionFailure() << count << " cards";
        }
        const auto seats = static_cast<std::int32_t>(table->round.seats.size());
        if (table->round.turn < -1 || table->round.turn >= seats) {
            return ::testing::AssertionFailure() << "turn " << table->round.turn;
        }
        return ::testing::AssertionSuccess();
    }

    [[nodiscard]] bool logged(std::string_view text) const {
        return std::any_of(logLines.begin(), logLines.end(),
                           [text](const std::string& line) { return line == text; });
    }
    [[nodiscard]] std::vector<Card*> tappable() const {
        std::vector<Card*> cards;
        for (Card* card : hand(0)) {
            if (card->mIsTappable) {
                cards.push_back(card);
            }
        }
        return cards;
    }
};

}  // namespace kaz::testing
