/*
 * Builds the table's cards by cloning one template 54 times. start calls createCards, which takes
 * a face-down copy from copyTemplate for each suit and rank, fills in its values and pictures, and
 * has makeWild do the same for the two black cards. The pointers collect in mCards and the event
 * is raised once the last card is in. A card's position in mCards is its identity in the deal, so
 * the loops and the two final pushes must keep their order.
 */
#include "cards/Deck.h"

#include "cards/Card.h"
#include "cards/CardSymbols.h"
#include "cards/Constants.h"
#include "platform/App.h"
#include "platform/Node.h"
#include "platform/Widgets.h"

namespace kaz {

namespace {

// App state is looked up by type, so this wrapper gives the event a type of its own to be found
// under.
struct CardsCreatedEvent {
    Event<const std::vector<Card*>&> event;
};

constexpr float CARD_TILT = -60.0F;

// A missing part or one without an Image is passed over, so a template with fewer parts still
// yields a card with all its values.
void setSymbol(Node* part, const std::string& sprite) {
    if (part == nullptr) {
        return;
    }
    if (auto* image = part->getComponent<Image>()) {
        image->setSprite(sprite);
    }
}

void setTint(Node* part, Color tint) {
    if (part != nullptr) {
        part->setColor(tint);
    }
}

}  // namespace

Deck::Deck(Node& node)
    : Component(node),
      mPlusTwo(CardSymbols::PLUS_TWO_CORNER),
      mPlusFour(CardSymbols::PLUS_FOUR_CORNER),
      mPlusFourDraw(CardSymbols::PLUS_FOUR),
      mWildCard(CardSymbols::WILD) {
    // Within the class, RANKS is this array of picture names and hides the enumeration alias of
    // the same name.
    for (std::size_t i = 0; i < RANKS.size(); ++i) {
        RANKS[i] = std::string(CardSymbols::RANK_SYMBOLS[i]);
    }
}

Event<const std::vector<Card*>&>& Deck::onCardsCreated(App& app) {
    return app.global<CardsCreatedEvent>().event;
}

void Deck::start() {
    createCards();
}

Card* Deck::copyTemplate(Node& root) {
    Node& copy = mRefCard->cloneUnder(root);
    copy.setScale(1.0F);
    copy.setRotation({0.0F, 0.0F, CARD_TILT});
    copy.setPosition({0.0F, 0.0F});
    // The template built by createCards is inactive, so the copy is switched on explicitly.
    copy.setActive(true);
    Card* card = copy.getComponent<Card>();
    if (card == nullptr) {
        // A template without its record still makes a card.
        card = &copy.addComponent<Card>();
    }
    card->turnUpCard(false);
    return card;
}

Card& Deck::makeWild(Node& root, std::int32_t rank, ACTION_CARDS action, const std::string& centre,
                     const std::string& corner) {
    Card& card = *copyTemplate(root);
    card.COLOR = CARD_COLORS::COLOR_BLACK;
    card.RANK = rank;
    card.ACTION = action;
    card.SCORE = 50;
    // Black is given directly because tintOf would return the COLOR_NONE tint for a wild card.
    setTint(card.color, kBlack);
    setSymbol(card.cue, std::string(CardSymbols::CUE_WILD));
    setSymbol(card.imageC, centre);
    setSymbol(card.imageLT, corner);
    setSymbol(card.imageRB, corner);
    return card;
}

void Deck::createCards() {
    // The template is kept in mRefCard, so a later call clones it again instead of building
    // another.
    if (mRefCard == nullptr) {
        mRefCard = &Card::buildTemplate(node(), "refCard");
        mRefCard->setActive(false);
    }
    Node& root = mCardRoot != nullptr ? *mCardRoot : node();
    const Constants& constants = Constants::of(app());
    // The order must follow the CARD_COLORS values, because s indexes this table and CUES and is
    // also cast to the card's colour.
    const std::array<Color, Constants::NUM_OF_SUITS> tints{
        constants.COLOR_RED, constants.COLOR_GREEN, constants.COLOR_BLUE, constants.COLOR_YELLOW};

    for (std::int32_t s = 0; s < Constants::NUM_OF_SUITS; ++s) {
        const Color tint = tints[static_cast<std::size_t>(s)];
        for (std::int32_t i = 0; i < Constants::RANKS_PER_SUIT; ++i) {
            Card* card = copyTemplate(root);
            // The rank serves as the score of a number card, so a 7 counts 7; the action cases
            // below replace it with 20.
            card->SCORE = i;
            card->COLOR = static_cast<CARD_COLORS>(s);
            card->RANK = i;
            setTint(card->color, tint);
            const std::string& symbol = RANKS[static_cast<std::size_t>(i)];
            setSymbol(card->imageC, symbol);
            setSymbol(card->imageLT, symbol);
            setSymbol(card->imageRB, symbol);
            setTint(card->imageC, tint);
            setSymbol(card->cue, std::string(CardSymbols::CUES[static_cast<std::size_t>(s)]));
            switch (i) {
                case Constants::RANK_PLUS_TWO:
                    // Replaces the corner symbols set above; the centre keeps the rank's own
                    // picture.
                    setSymbol(card->imageLT, mPlusTwo);
                    setSymbol(card->imageRB, mPlusTwo);
                    card->ACTION = ACTION_CARDS::PluseTwo;
                    card->SCORE = 20;
                    break;
                case Constants::RANK_REVERSE:
                    card->ACTION = ACTION_CARDS::Reverse;
                    card->SCORE = 20;
                    break;
                case Constants::RANK_SKIP:
                    card->ACTION = ACTION_CARDS::Skip;
                    card->SCORE = 20;
                    break;
                default:
                    card->ACTION = ACTION_CARDS::None;
                    break;
            }
            // The blue five (s = 2, i = 5) is pushed at index 2 x 13 + 5 = 31.
            mCards.push_back(card);
        }
    }

    // The suits fill indices 0 to 51, so these two pushes give 52 and 53.
    mCards.push_back(&makeWild(root, Constants::RANK_PLUS_FOUR, ACTION_CARDS::PlusFour,
                               mPlusFourDraw, mPlusFour));
    mCards.push_back(
        &makeWild(root, Constants::RANK_WILD, ACTION_CARDS::Wild, mWildCard, mWildCard));

    onCardsCreated(app()).raise(mCards);
}

}  // namespace kaz
