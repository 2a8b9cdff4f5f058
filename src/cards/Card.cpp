/*
 * Builds a card as a node with named picture parts, and shows or hides those parts as its state
 * changes. buildTemplate makes the tree and awake looks the parts up by name, so the names in both
 * must agree. A tap on a card that accepts it is raised on one event shared by the whole app, with
 * the card as its argument.
 */
#include "cards/Card.h"

#include "cards/CardSymbols.h"
#include "platform/App.h"
#include "platform/Node.h"
#include "platform/Widgets.h"

namespace kaz {

namespace {

// The per-app holder of the tap event; its own type, so no other global shares it.
struct CardTapEvent {
    Event<Card&> event;
};

Node& addPart(Node& card, const char* name, Vec2 position, Vec2 size, std::string_view sprite) {
    Node& part = card.createChild(name);
    part.setPosition(position);
    part.setSize(size);
    part.addComponent<Image>(std::string(sprite));
    return part;
}

// A part that was not found is skipped, so a card node lacking it can still change state.
void setShown(Node* part, bool shown) {
    if (part != nullptr) {
        part->setActive(shown);
    }
}

}  // namespace

Card::Card(Node& node) : Component(node) {}

void Card::awake() {
    cardBack = node().find("cardBack");
    cardState = node().find("cardState");
    color = node().find("color");
    imageC = node().find("imageC");
    imageLT = node().find("imageLT");
    imageRB = node().find("imageRB");
    frame = node().find("frame");
    cue = node().find("cue");
}

Event<Card&>& Card::onCardTap(App& app) {
    return app.global<CardTapEvent>().event;
}

void Card::onTap() {
    if (mIsTappable) {
        onCardTap(app()).raise(*this);
    }
}

void Card::turnUpCard(bool val) {
    setShown(cardBack, !val);
}

// The tappable flag and the dimming part change together here and in enable, so a dimmed card
// ignores taps.
void Card::disable() {
    mIsTappable = false;
    setShown(cardState, true);
}

void Card::enable() {
    mIsTappable = true;
    setShown(cardState, false);
}

// The part pointers are left out on purpose: they point into this card's node, and the copy has to
// find those under `target`.
std::unique_ptr<Component> Card::cloneTo(Node& target) const {
    auto copy = std::make_unique<Card>(target);
    copy->COLOR = COLOR;
    copy->RANK = RANK;
    copy->ACTION = ACTION;
    copy->SCORE = SCORE;
    copy->mIsTappable = mIsTappable;
    copy->setEnabled(enabled());
    return copy;
}

Node& Card::buildTemplate(Node& parent, std::string name) {
    Node& card = parent.createChild(std::move(name));
    card.setSize({WIDTH, HEIGHT});
    card.setInteractive(true);
    const Vec2 full{WIDTH, HEIGHT};
    const Vec2 corner{22.0F, 22.0F};
    // A corner picture is 22 units wide, so a centre 15 units in from the edge leaves a margin of
    // 4, the same as the face's inset.
    const float cornerX = WIDTH * 0.5F - 15.0F;
    const float cornerY = HEIGHT * 0.5F - 17.0F;
    addPart(card, "frame", {}, full, CardSymbols::FRAME);
    addPart(card, "color", {}, {WIDTH - 8.0F, HEIGHT - 8.0F}, CardSymbols::FACE);
    addPart(card, "cue", {0.0F, -48.0F}, {16.0F, 16.0F}, "");
    addPart(card, "imageC", {}, {64.0F, 64.0F}, "");
    addPart(card, "imageLT", {-cornerX, cornerY}, corner, "");
    Node& rb = addPart(card, "imageRB", {cornerX, -cornerY}, corner, "");
    rb.setRotationZ(180.0F);
    addPart(card, "cardState", {}, full, CardSymbols::DIM).setActive(false);
    // Left active, so a new card lies face down until turnUpCard(true).
    addPart(card, "cardBack", {}, full, CardSymbols::BACK);
    card.addComponent<Card>();  // after the parts, so that it finds them
    return card;
}

}  // namespace kaz
