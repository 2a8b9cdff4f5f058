// Playing a card: the local player's tap, the move onto the discard pile, the effect of
// the card once it has landed, the colour choice after a wild card, and the effects'
// presentations.
#include <algorithm>
#include <utility>

#include "cards/Card.h"
#include "platform/App.h"
#include "platform/ClipPlayer.h"
#include "platform/Node.h"
#include "platform/Widgets.h"
#include "platform/widgets/Dialog.h"
#include "session/PhotonManager.h"
#include "table/GameScene.h"
#include "table/NodeMoves.h"
#include "table/TableSprites.h"

namespace kaz {

namespace {

// A card is played through dropACard, which puts it on the discard pile's data at once, moves its
// node there and schedules onCardDropComplete for when the move ends. landCard then runs the
// effect of the top card: it ends the turn, ends the game, makes the next seat draw, or opens the
// colour choice. A choice made on this device goes through onColorSelected, while one heard from
// another device goes through onColorChangedByOther, which holds it back while a card is still
// landing. DROPPED_CARD_COLOR, DROPPED_CARD_RANK and lastCardType carry the result from step to
// step. Badges and clips hide themselves by timed calls.
constexpr float DROP_MOVE_TIME = 0.3F;
constexpr float PICKER_TIME = 0.3F;
constexpr float BADGE_TIME = 0.5F;
constexpr float DIRECTION_TURN_TIME = 0.8F;
constexpr double EFFECT_END_DELAY = 0.8;
constexpr double GAME_OVER_DELAY = 0.5;
constexpr double COLOR_END_DELAY = 0.5;
constexpr double ANIM_TIME = 1.0;

// Shows the node even when it has no ClipPlayer. The node stays active afterwards, so each caller
// schedules its own hide.
void playClip(Node* node, std::string_view clip) {
    if (node == nullptr) {
        return;
    }
    node->setActive(true);
    if (auto* player = node->getComponent<ClipPlayer>()) {
        player->play(clip);
    }
}

}  // namespace

// Matches by address, not by colour and rank, so an equal-looking second card stays in the hand. A
// card that is not there changes nothing.
void GameScene::removeFromHand(Player& player, const Card& card) {
    auto found = std::find(player.mCards.begin(), player.mCards.end(), &card);
    if (found != player.mCards.end()) {
        player.mCards.erase(found);
    }
}

void GameScene::onCardSelected(Card& card) {
    if (playback || round.timedOut || round.cardTapped || round.turn != 0 || round.seats.empty() ||
        (mPhotonMgr != nullptr && (mPhotonMgr->isReconnecting() || !mPhotonMgr->ownMovesOpen()))) {
        return;
    }
    Player& me = *round.seats.front();
    if (std::find(me.mCards.begin(), me.mCards.end(), &card) == me.mCards.end()) {
        return;  // not a card of the local hand
    }
    if (mPhotonMgr != nullptr) {
        mPhotonMgr->beforeOwnMove();
    }
    round.cardMoving = true;
    stopTimer(0);
    round.cardTapped = true;
    dehighlightPlayerCards();
    dropACard(0, card);
    if (mPhotonMgr != nullptr) {
        mPhotonMgr->onCardDrop(me.mID, static_cast<std::int32_t>(card.COLOR), card.RANK,
                               static_cast<std::int32_t>(card.ACTION), card.SCORE);
    }
}

void GameScene::dropACard(std::int32_t playerSeatId, Card& card) {
    Player* player = seatPlayer(playerSeatId);
    if (player == nullptr) {
        return;
    }
    if (playerSeatId == 0) {
        ++mRoundFacts.cardsPlayed;
        if (player->mIsKAZdisplayed) {
            ++mRoundFacts.callsForgotten;  // played with the call offered and not made
        }
    }
    stopTimer(playerSeatId);
    app().log("stoping timer...");
    enableDeck(false);
    if (view.callButton != nullptr) {
        view.callButton->setActive(false);
    }
    playSfx(Sfx::CARD_MOVE);
    round.discards.push_back(&card);
    round.color = card.COLOR;
    round.rank = card.RANK;
    const float tilt = DROP_TILTS[app().random().below(DROP_TILTS.size())];
    Node& cardNode = card.node();
    if (view.discardPile != nullptr) {
        moveUnderKeepingPlace(cardNode, *view.discardPile);
    }
    app().tweens().rotate(cardNode, {0.0F, 0.0F, tilt}, DROP_MOVE_TIME);
    app().tweens().move(cardNode, {0.0F, 0.0F}, DROP_MOVE_TIME).ease(Ease::OutQuad);
    // The landing is a timed call of the move's length, so the flow does not hang on a
    // tween; the seat is the local one when the move began there.
    round.landing = true;
    round.landingSeat = round.turn;
    invoke("onCardDropComplete", DROP_MOVE_TIME, [this] { onCardDropComplete(round.landingSeat); });
    cardNode.setAsLastSibling();
    removeFromHand(*player, card);
    shiftPlaceHolderCard(playerSeatId);
    sortCards(*player);
}

void GameScene::onCardDropComplete(std::int32_t index) {
    landCard(index);
    round.landing = false;
    if (round.heldColor >= 0) {
        const std::int32_t color = std::exchange(round.heldColor, -1);
        onColorChangedByOther(color);
    }
}

void GameScene::landCard(std::int32_t index) {
    round.cardMoving = false;
    app().log("onCardDropComplete: ", index);
    if (index == 0) {
        round.ownMoveDone = true;
    }
    Card* top = getLastDroppedCard();
    Player* player = seatPlayer(index);
    if (top == nullptr || player == nullptr) {
        return;
    }
    top->turnUpCard(true);
    top->mIsTappable = false;
    enableDeck(false);
    updateBgColor(round.color);
    round.lastAction = top->ACTION;
    const bool handEmpty = player->mCards.empty();
    auto nextSeat = [this, player] {
        Player* next = getNextPlayer(player->mID, false);
        return next != nullptr ? next->mSeatID : player->mSeatID;
    };
    auto gameOverSoon = [this] { invoke("onGameOver", GAME_OVER_DELAY, [this] { onGameOver(); }); };
    auto finishSoon = [this] {
        invokeInTurn("setTurnFinish", EFFECT_END_DELAY, [this] { setTurnFinish(); });
    };
    const bool remoteHuman = index != 0 && player->mIsRealSeat;
    switch (top->ACTION) {
        case ACTION_CARDS::None:
            setTurnOver(index, false);
            break;
        case ACTION_CARDS::PluseTwo:
            if (handEmpty) {
                gameOverSoon();
                break;
            }
            showWildCardAnim();
            {
                const std::int32_t next = nextSeat();
                showPlusCardAnimation(next, view.plusBadgePictures[0]);
                startTask(
                    dealNumOfCards(RoundState::effectOf(top->ACTION).draws, next, true, false));
            }
            playSfxEx(Sfx::DRAW_TWO);
            break;
        case ACTION_CARDS::PlusFour:
            if (handEmpty) {
                gameOverSoon();
            } else if (index == 0) {
                showColorPicker();
            } else if (remoteHuman) {
                const std::int32_t next = nextSeat();
                showPlusCardAnimation(next, view.plusBadgePictures[1]);
                startTask(
                    dealNumOfCards(RoundState::effectOf(top->ACTION).draws, next, true, true));
            } else {
                app().log("NO REAL PLAYER");
                onColorSelected(app().random().range(0, 4));
            }
            break;
        case ACTION_CARDS::Reverse:
            playSfxEx(Sfx::REVERSE);
            round.reverse();
            showPlayDirection();
            finishSoon();
            break;
        case ACTION_CARDS::Skip:
            showSkipAnimation(nextSeat());
            finishSoon();
            break;
        case ACTION_CARDS::Wild:
            if (index == 0) {
                if (handEmpty) {
                    gameOverSoon();
                } else {
                    showColorPicker();
                }
                break;
            }
            showWildCardAnim();
            if (handEmpty) {
                gameOverSoon();
            } else if (!remoteHuman) {
                playSfxEx(Sfx::ALERT);
                onColorSelected(app().random().range(0, 4));
            }
            break;
    }
}

// --- The seat's own moves --------------------------------------------------------------

void GameScene::noteSeatMove() {
    BeforeSeatMove before;
    before.pile = round.drawPile;
    before.discards = round.discards;
    for (const Player* player : round.seats) {
        before.hands.push_back(player->mCards);
    }
    before.color = round.color;
    before.rank = round.rank;
    before.direction = round.direction;
    before.last = round.lastAction;
    before.penaltySeat = round.penaltySeat;
    before.penaltyLeft = round.penaltyLeft;
    before.recycleMark = round.recycleMark;
    mBeforeSeatMoves.push_back(std::move(before));
}

void GameScene::takeBackSeatMoves(std::size_t kept) {
    if (kept >= mBeforeSeatMoves.size() || round.over) {
        return;
    }
    const BeforeSeatMove before = mBeforeSeatMoves[kept];
    mBeforeSeatMoves.resize(kept);
    app().log("taking back the seat's moves after ", kept);
    // What the moves set going lapses: their landing, effects, penalties and choices.
    ++round.turnSerial;
    cancelInvoke("onCardDropComplete");
    cancelInvoke("onNewCardTakenByPlayer");
    cancelInvoke("showAnnounceKAZ");
    cancelInvoke("onGameOver");
    round.landing = false;
    round.heldColor = -1;
    hideColorPicker();
    round.drawPile = before.pile;
    round.discards = before.discards;
    for (std::size_t i = 0; i < round.seats.size() && i < before.hands.size(); ++i) {
        round.seats[i]->mCards = before.hands[i];
    }
    round.color = before.color;
    round.rank = before.rank;
    round.direction = before.direction;
    round.lastAction = before.last;
    round.penaltySeat = before.penaltySeat;
    round.penaltyLeft = before.penaltyLeft;
    round.recycleMark = before.recycleMark;
    round.cardMoving = false;
    round.cardTapped = false;
    round.ownMoveDone = false;
    // Each card is shown where it now lies.
    for (Player* player : round.seats) {
        const std::int32_t seat = player->mSeatID;
        Node* anchor = seat >= 0 && seat < MAX_SEATS
                           ? view.handAnchors[static_cast<std::size_t>(seat)]
                           : nullptr;
        for (Card* card : player->mCards) {
            Node& cardNode = card->node();
            if (anchor == nullptr || cardNode.parent() == anchor) {
                continue;
            }
            app().tweens().cancel(cardNode);
            cardNode.setActive(true);
            moveUnderKeepingPlace(cardNode, *anchor);
            cardNode.setRotation({0.0F, 0.0F, isSideSeat(seat) ? 90.0F : 0.0F});
            card->turnUpCard(seat == 0);
        }
        shiftPlaceHolderCard(seat);
        sortCards(*player);
    }
    for (Card* card : round.drawPile) {
        Node& cardNode = card->node();
        if (view.cardRoot == nullptr || cardNode.parent() == view.cardRoot) {
            continue;
        }
        app().tweens().cancel(cardNode);
        cardNode.setParent(*view.cardRoot);
        cardNode.setAsFirstSibling();
        cardNode.setPosition(view.drawPile != nullptr ? positionIn(*view.cardRoot, *view.drawPile)
                                                      : Vec2{});
        card->turnUpCard(false);
        cardNode.setActive(false);
    }
    updateBgColor(round.color);
    if (round.turn == 0) {
        dehighlightPlayerCards();
        enableDeck(false);
    }
}

// --- Colour choice -------------------------------------------------------------------

void GameScene::showColorPicker() {
    round.choosingColor = true;
    Dialog::show(*this, view.colorPicker, PICKER_TIME);
}

void GameScene::hideColorPicker() {
    round.choosingColor = false;
    if (view.colorPicker != nullptr && view.colorPicker->activeSelf()) {
        Dialog::hide(*this, view.colorPicker, PICKER_TIME);
    }
}

void GameScene::onColorButton(std::int32_t color) {
    // The buttons stay visible while the picker closes; only the first choice counts.
    if (!playback && round.choosingColor && Constants::isSuit(color)) {
        onColorSelected(color);
    }
}

void GameScene::onColorSelected(std::int32_t color) {
    app().log("onColorSelected: ", color);
    const bool connectedMaster =
        mPhotonMgr != nullptr && mPhotonMgr->isConnected() && mPhotonMgr->isMasterClient();
    if (round.turn == 0 || connectedMaster) {
        playSfxEx2(Sfx::ALERT);
        if (mPhotonMgr != nullptr) {
            mPhotonMgr->onColorChanged(color);
        }
    } else if (mPhotonMgr != nullptr) {
        mPhotonMgr->noteLocal(Msg::onColorChangedByPlayer, {color});  // a computer's choice
    }
    hideColorPicker();
    if (!round.discards.empty()) {
        round.color = static_cast<CARD_COLORS>(color);
    }
    Card* top = getLastDroppedCard();
    if (top != nullptr && top->ACTION == ACTION_CARDS::Wild) {
        playSfxEx(Sfx::COLOR_SET);
    }
    if (top != nullptr && top->ACTION == ACTION_CARDS::PlusFour) {
        app().log("onColorSelected +4");
        Player* current = seatPlayer(round.turn);
        Player* next = current != nullptr ? getNextPlayer(current->mID, false) : nullptr;
        playSfxEx(Sfx::COLOR_SET);
        if (next != nullptr) {
            startTask(dealNumOfCards(RoundState::effectOf(ACTION_CARDS::PlusFour).draws,
                                     next->mSeatID, true, false));
        }
    } else {
        invokeInTurn("setTurnFinish", COLOR_END_DELAY, [this] { setTurnFinish(); });
    }
    showColorChangeAnim();
    updateBgColor(round.color);
}

void GameScene::onColorChangedByOther(std::int32_t color) {
    if (round.landing) {
        round.heldColor = color;  // the wild card it is for has not landed here yet
        return;
    }
    round.color = static_cast<CARD_COLORS>(color);
    showColorChangeAnim();
    updateBgColor(round.color);
    if (mPhotonMgr != nullptr && !round.seats.empty() && !round.turnOverHere) {
        mPhotonMgr->ackCmdExecute(round.seats.front()->mID, round.lastAction);
    }
}

Card* GameScene::getLastDroppedCard() const {
    return round.discards.empty() ? nullptr : round.discards.back();
}

// --- Effect presentations ------------------------------------------------------------

void GameScene::showSkipAnimation(std::int32_t playerSeatIndex) {
    if (playerSeatIndex < 0 || playerSeatIndex >= MAX_SEATS) {
        return;
    }
    round.lastSkipSeat = playerSeatIndex;
    if (Node* badge = view.skipBadges[static_cast<std::size_t>(playerSeatIndex)]) {
        badge->setActive(true);
        app().tweens().scale(*badge, {1.0F, 1.0F}, BADGE_TIME).owner(*this);
    }
    invoke("hideSkipAnim", 0.9, [this] { hideSkipAnim(); });
}

void GameScene::hideSkipAnim() {
    if (Node* badge = view.skipBadges[static_cast<std::size_t>(round.lastSkipSeat)]) {
        app().tweens().scale(*badge, {0.0F, 0.0F}, BADGE_TIME).owner(*this);
    }
}

void GameScene::showPlusCardAnimation(std::int32_t playerIndex, const std::string& image) {
    if (playerIndex < 0 || playerIndex >= MAX_SEATS) {
        return;
    }
    round.lastPlusSeat = playerIndex;
    if (Node* badge = view.plusBadges[static_cast<std::size_t>(playerIndex)]) {
        if (auto* picture = badge->getComponent<Image>()) {
            picture->setSprite(image);
        }
        badge->setActive(true);
        app().tweens().scale(*badge, {1.0F, 1.0F}, BADGE_TIME).owner(*this);
    }
    invoke("hidePlusCardAnim", 1.0, [this] { hidePlusCardAnim(); });
}

void GameScene::hidePlusCardAnim() {
    if (Node* badge = view.plusBadges[static_cast<std::size_t>(round.lastPlusSeat)]) {
        app().tweens().scale(*badge, {0.0F, 0.0F}, BADGE_TIME).owner(*this);
    }
}

void GameScene::showPlayDirection() {
    Node* arrow = view.directions[static_cast<std::size_t>(round.direction == 0 ? 0 : 1)];
    if (arrow == nullptr) {
        return;
    }
    arrow->setActive(true);
    const float turn = round.direction == DIRECTION_CLOCKWISE ? -180.0F : 180.0F;
    app()
        .tweens()
        .rotate(*arrow, {0.0F, 0.0F, turn}, DIRECTION_TURN_TIME)
        .owner(*this)
        .onComplete([this] { onPlayDirRotationComplete(); });
}

void GameScene::onPlayDirRotationComplete() {
    for (Node* arrow : view.directions) {
        if (arrow != nullptr) {
            arrow->setActive(false);
            arrow->setRotation({});
        }
    }
}

void GameScene::showWildCardAnim() {
    playClip(view.wildAnim, TableSprites::CLIP_WILD);
    invoke("hideWildCardAnim", ANIM_TIME, [this] { hideWildCardAnim(); });
}

void GameScene::hideWildCardAnim() {
    if (view.wildAnim != nullptr) {
        view.wildAnim->setActive(false);
    }
}

void GameScene::showColorChangeAnim() {
    if (view.colorChangeAnim != nullptr) {
        view.colorChangeAnim->setColor(getDroppedColor());
    }
    playClip(view.colorChangeAnim, TableSprites::CLIP_COLOR_CHANGE);
    invoke("hideColorChangeAnim", ANIM_TIME, [this] { hideColorChangeAnim(); });
}

void GameScene::hideColorChangeAnim() {
    if (view.colorChangeAnim != nullptr) {
        view.colorChangeAnim->setActive(false);
    }
}

Color GameScene::getDroppedColor() const {
    return Constants::of(app()).tintOf(round.color);
}

}  // namespace kaz
