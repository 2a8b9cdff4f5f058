#include "TableProbe.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "cards/Card.h"
#include "cards/Constants.h"
#include "cards/Player.h"
#include "platform/App.h"
#include "platform/Input.h"
#include "platform/Node.h"
#include "platform/Widgets.h"
#include "table/GameScene.h"
#include "table/TableLayout.h"

namespace kaz::probe {

namespace {

Text* firstTextStarting(Node& node, std::string_view prefix) {
    if (!node.activeInHierarchy() || node.destroyPending()) {
        return nullptr;
    }
    if (auto* text = node.getComponent<Text>();
        text != nullptr && text->text().starts_with(prefix)) {
        return text;
    }
    for (const auto& child : node.children()) {
        if (Text* found = firstTextStarting(*child, prefix)) {
            return found;
        }
    }
    return nullptr;
}

GameScene* tableOf(App& app) {
    Node* table = app.findObject(TableLayout::TABLE);
    return table != nullptr ? table->getComponent<GameScene>() : nullptr;
}

}  // namespace

Node* shown(App& app, std::string_view path) {
    const std::size_t slash = path.find('/');
    Node* node = app.findObject(path.substr(0, slash));
    if (node != nullptr && slash != std::string_view::npos) {
        node = node->find(path.substr(slash + 1));
    }
    return node != nullptr && node->activeInHierarchy() && !node->destroyPending() ? node : nullptr;
}

Text* shownTextStarting(App& app, std::string_view prefix) {
    for (Node* root : {&app.persistentRoot(), &app.sceneRoot()}) {
        if (Text* text = firstTextStarting(*root, prefix)) {
            return text;
        }
    }
    return nullptr;
}

Card* litCard(App& app) {
    GameScene* scene = tableOf(app);
    if (scene == nullptr || scene->round.choosingColor) {
        return nullptr;
    }
    Card* wild = nullptr;
    for (Player* player : scene->round.seats) {
        if (player == nullptr || player->mSeatID != 0) {
            continue;
        }
        for (Card* card : player->mCards) {
            // A card still sliding into place would move away between press and release.
            if (card == nullptr || !card->mIsTappable || app.tweens().isTweening(card->node()) ||
                !Input::visiblePoint(card->node())) {
                continue;
            }
            if (card->COLOR != Constants::CARD_COLORS::COLOR_BLACK) {
                return card;
            }
            wild = card;
        }
    }
    return wild;
}

std::optional<Move> nextMove(App& app) {
    GameScene* scene = tableOf(app);
    if (scene == nullptr) {
        return std::nullopt;
    }
    if (scene->round.choosingColor) {
        // The colour most of the hand holds.
        std::array<int, 4> counts{};
        for (Player* player : scene->round.seats) {
            if (player != nullptr && player->mSeatID == 0) {
                for (const Card* card : player->mCards) {
                    const auto colour = static_cast<std::size_t>(card->COLOR);
                    if (colour < counts.size()) {
                        ++counts[colour];
                    }
                }
            }
        }
        const auto best = static_cast<std::int32_t>(std::max_element(counts.begin(), counts.end()) -
                                                    counts.begin());
        if (Node* button = shown(app, TableLayout::colorButton(best))) {
            return Move{button, "colour " + std::to_string(best)};
        }
        return std::nullopt;
    }
    if (Node* call = shown(app, TableLayout::CALL_BUTTON)) {
        return Move{call, "call"};
    }
    if (Card* card = litCard(app)) {
        return Move{&card->node(), "play color=" + std::to_string(static_cast<int>(card->COLOR)) +
                                       " rank=" + std::to_string(card->RANK)};
    }
    Node* pile = shown(app, TableLayout::DRAW_PILE_TAP);
    if (pile != nullptr && pile->interactive() && !app.tweens().isTweening(*pile)) {
        return Move{pile, "draw"};
    }
    return std::nullopt;
}

}  // namespace kaz::probe
