// The deck of a table (the scene object "CardMgr"): makes the 54 card objects in their
// fixed creation order, each copied from a template card, with its colour, rank, action,
// score and face, and announces the list through the class-level event `onCardsCreated`.
// Every device makes the cards in the same order, because the deal sends only a
// permutation of creation indices: a suit card has index 13 x COLOR + RANK, the wild draw
// four 52 and the wild 53.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "cards/Constants.h"
#include "platform/Component.h"
#include "platform/Event.h"

namespace kaz {

class App;
class Card;
class Node;

class Deck : public Component {
public:
    explicit Deck(Node& node);

    // Raised with mCards once per createCards; one event for all the decks of an app.
    [[nodiscard]] static Event<const std::vector<Card*>&>& onCardsCreated(App& app);

    // Scene settings. Without a template the deck builds one itself (a hidden child);
    // without a card root the cards go under the deck's own node.
    Node* mRefCard = nullptr;
    Node* mCardRoot = nullptr;
    std::array<std::string, 13> RANKS;  // centre and corner symbol by rank 0 to 12
    std::string mPlusTwo;               // corner symbol of the draw twos
    std::string mPlusFour;              // corner symbol of the wild draw four
    std::string mPlusFourDraw;          // centre symbol of the wild draw four
    std::string mWildCard;              // every symbol of the wild

    std::vector<Card*> mCards;  // the cards made, in creation order

    // Makes the 54 cards and appends them to mCards (which it does not empty first), then
    // raises onCardsCreated.
    void createCards();

protected:
    void start() override;  // the table scene's start: createCards once

private:
    Card* copyTemplate(Node& root);
    // One of the two black wild cards, with its centre and corner symbols.
    Card& makeWild(Node& root, std::int32_t rank, ACTION_CARDS action, const std::string& centre,
                   const std::string& corner);
};

}  // namespace kaz
