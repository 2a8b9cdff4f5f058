// The record of one card object and its face. `COLOR`, `RANK`, `ACTION` and `SCORE`
// identify a card on every device; `mIsTappable` says whether a tap on it goes to the
// table, through the class-level event `onCardTap`. The face is six child nodes found by
// name: the back, a dimming overlay, the coloured field, the centre symbol and the two
// corner symbols. A card is made face down and not tappable.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cards/Constants.h"
#include "platform/Component.h"
#include "platform/Event.h"

namespace kaz {

class App;
class Node;

class Card : public Component {
public:
    explicit Card(Node& node);

    CARD_COLORS COLOR = CARD_COLORS::COLOR_RED;
    std::int32_t RANK = 0;
    ACTION_CARDS ACTION = ACTION_CARDS::None;
    std::int32_t SCORE = 0;
    bool mIsTappable = false;

    // The face parts (children of the card's node); null when the node has no such child.
    Node* cardBack = nullptr;   // shown while face down
    Node* cardState = nullptr;  // dimming overlay, shown while disabled
    Node* color = nullptr;      // the coloured field
    Node* imageC = nullptr;     // centre symbol
    Node* imageLT = nullptr;    // corner symbols
    Node* imageRB = nullptr;
    Node* frame = nullptr;  // the card's body under the field
    Node* cue = nullptr;    // the colour's shape, under the centre symbol

    // Raised with the tapped card when a tappable card is tapped; one event for all the
    // cards of an app.
    [[nodiscard]] static Event<Card&>& onCardTap(App& app);

    void onTap() override;

    // true: face up (back hidden); false: face down.
    void turnUpCard(bool val);
    // Not tappable, dimmed / tappable, not dimmed.
    void disable();
    void enable();

    [[nodiscard]] std::unique_ptr<Component> cloneTo(Node& target) const override;

    // Makes the template card under `parent`: 100 x 146 layout units, interactive, the
    // six parts in drawing order color, imageC, imageLT, imageRB, cardState, cardBack,
    // each with a picture, with the body "frame" first and the colour cue "cue" after the
    // field; face down, the overlay hidden.
    static Node& buildTemplate(Node& parent, std::string name = "card");

    static constexpr float WIDTH = 100.0F;
    static constexpr float HEIGHT = 146.0F;

protected:
    void awake() override;
};

}  // namespace kaz
