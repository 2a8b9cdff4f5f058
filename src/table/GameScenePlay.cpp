// Playing a card: the local player's tap, the move onto the discard pile, the effect of
// the card once it has landed, the colour choice after a wild card, and the effects'
// presentations.
#include <algorithm>
#include <utility>

#include "cards/Card.h"
#include "session/PhotonManager.h"
#include "platform/App.h"
#include "platform/ClipPlayer.h"
#include "platform/Node.h"
#include "platform/Widgets.h"
#include "platform/widgets/Dialog.h"
#include "table/GameScene.h"
#include "table/NodeMoves.h"
#include "table/TableSprites.h"

namespace kaz {

namespace {

constexpr float DROP_MOVE_TIME = 0.3F;
constexpr float PICKER_TIME = 0.3F;
constexpr float BADGE_TIME = 0.5F;
constexpr float DIRECTION_TURN_TIME = 0.8F;
constexpr double EFFECT_END_DELAY = 0.8;
constexpr double GAME_OVER_DELAY = 0.5;
constexpr double COLOR_END_DELAY = 0.5;
constexpr double ANIM_TIME = 1.0;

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

void GameScene::removeFromHand(Player& player, const Card& card) {
    auto found = std::find(player.mCards.begin(), player.mCards.end(), &card);
    if (found != player.mCards.end()) {
        player.mCards.erase(found);
    }
}

void GameScene::onCardSelected(Card& card) {
    if (mIsTimeOut || misCardTap || mCurPlayerIndex != 0 || mPlayers.empty() ||
        (mPhotonMgr != nullptr && (mPhotonMgr->isReconnecting() || !mPhotonMgr->ownMovesOpen()))) {
        return;
    }
    Player& me = *mPlayers.front();
    if (std::find(me.mCards.begin(), me.mCards.end(), &card) == me.mCards.end()) {
        return;  // not a card of the local hand
    }
    if (mPhotonMgr != nullptr) {
        mPhotonMgr->beforeOwnMove();
    }
    mIsCardDropped = true;
    stopTimer(0);
    misCardTap = true;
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
    if (mPlayerKazBtn != nullptr) {
        mPlayerKazBtn->setActive(false);
    }
    playSfx(Sfx::CARD_MOVE);
    mDroppedCards.push_back(&card);
    DROPPED_CARD_COLOR = card.COLOR;
    DROPPED_CARD_RANK = card.RANK;
    const float tilt = DROP_TILTS[app().random().below(DROP_TILTS.size())];
    Node& cardNode = card.node();
    if (mDropTarget != nullptr) {
        moveUnderKeepingPlace(cardNode, *mDropTarget);
    }
    app().tweens().rotate(cardNode, {0.0F, 0.0F, tilt}, DROP_MOVE_TIME);
    app().tweens().move(cardNode, {0.0F, 0.0F}, DROP_MOVE_TIME).ease(Ease::OutQuad);
    // The landing is a timed call of the move's length, so the flow does not hang on a
    // tween; the seat is the local one when the move began there.
    mCardLanding = true;
    mLandingSeat = mCurPlayerIndex;
    invoke("onCardDropComplete", DROP_MOVE_TIME,
           [this] { onCardDropComplete(mLandingSeat); });
    cardNode.setAsLastSibling();
    removeFromHand(*player, card);
    shiftPlaceHolderCard(playerSeatId);
    sortCards(*player);
}

void GameScene::onCardDropComplete(std::int32_t index) {
    landCard(index);
    mCardLanding = false;
    if (mHeldColor >= 0) {
        const std::int32_t color = std::exchange(mHeldColor, -1);
        onColorChangedByOther(color);
    }
}

void GameScene::landCard(std::int32_t index) {
    mIsCardDropped = false;
    app().log("onCardDropComplete: ", index);
    if (index == 0) {
        isCardDropComplete = true;
    }
    Card* top = getLastDroppedCard();
    Player* player = seatPlayer(index);
    if (top == nullptr || player == nullptr) {
        return;
    }
    top->turnUpCard(true);
    top->mIsTappable = false;
    enableDeck(false);
    updateBgColor(DROPPED_CARD_COLOR);
    lastCardType = top->ACTION;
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
                showPlusCardAnimation(next, mPlusCards[0]);
                startTask(DealNumOfCards(2, next, true, false));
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
                showPlusCardAnimation(next, mPlusCards[1]);
                startTask(DealNumOfCards(4, next, true, true));
            } else {
                app().log("NO REAL PLAYER");
                onColorSelected(app().random().range(0, 4));
            }
            break;
        case ACTION_CARDS::Reverse:
            playSfxEx(Sfx::REVERSE);
            mPlayDirection = mPlayDirection == DIRECTION_CLOCKWISE ? DIRECTION_ANTICLOCKWISE
                                                                   : DIRECTION_CLOCKWISE;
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
    before.pile = mCards;
    before.discards = mDroppedCards;
    for (const Player* player : mPlayers) {
        before.hands.push_back(player->mCards);
    }
    before.color = DROPPED_CARD_COLOR;
    before.rank = DROPPED_CARD_RANK;
    before.direction = mPlayDirection;
    before.last = lastCardType;
    before.penaltySeat = mPenaltySeat;
    before.penaltyLeft = mPenaltyLeft;
    before.recycleMark = mRecycleMark;
    mBeforeSeatMoves.push_back(std::move(before));
}

void GameScene::takeBackSeatMoves(std::size_t kept) {
    if (kept >= mBeforeSeatMoves.size() || mIsGameOver) {
        return;
    }
    const BeforeSeatMove before = mBeforeSeatMoves[kept];
    mBeforeSeatMoves.resize(kept);
    app().log("taking back the seat's moves after ", kept);
    // What the moves set going lapses: their landing, effects, penalties and choices.
    ++mTurnSerial;
    cancelInvoke("onCardDropComplete");
    cancelInvoke("onNewCardTakenByPlayer");
    cancelInvoke("showAnnounceKAZ");
    cancelInvoke("onGameOver");
    mCardLanding = false;
    mHeldColor = -1;
    hideColorPicker();
    mCards = before.pile;
    mDroppedCards = before.discards;
    for (std::size_t i = 0; i < mPlayers.size() && i < before.hands.size(); ++i) {
        mPlayers[i]->mCards = before.hands[i];
    }
    DROPPED_CARD_COLOR = before.color;
    DROPPED_CARD_RANK = before.rank;
    mPlayDirection = before.direction;
    lastCardType = before.last;
    mPenaltySeat = before.penaltySeat;
    mPenaltyLeft = before.penaltyLeft;
    mRecycleMark = before.recycleMark;
    mIsCardDropped = false;
    misCardTap = false;
    isCardDropComplete = false;
    // Each card is shown where it now lies.
    for (Player* player : mPlayers) {
        const std::int32_t seat = player->mSeatID;
        Node* anchor = seat >= 0 && seat < MAX_SEATS
                           ? mCardPlaceHolders[static_cast<std::size_t>(seat)]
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
    for (Card* card : mCards) {
        Node& cardNode = card->node();
        if (mCardRoot == nullptr || cardNode.parent() == mCardRoot) {
            continue;
        }
        app().tweens().cancel(cardNode);
        cardNode.setParent(*mCardRoot);
        cardNode.setAsFirstSibling();
        cardNode.setPosition(mDeck != nullptr ? positionIn(*mCardRoot, *mDeck) : Vec2{});
        card->turnUpCard(false);
        cardNode.setActive(false);
    }
    updateBgColor(DROPPED_CARD_COLOR);
    if (mCurPlayerIndex == 0) {
        dehighlightPlayerCards();
        enableDeck(false);
    }
}

// --- Colour choice -------------------------------------------------------------------

void GameScene::showColorPicker() {
    mIsColorPickerOpen = true;
    Dialog::show(*this, mColorPickerDlg, PICKER_TIME);
}

void GameScene::hideColorPicker() {
    mIsColorPickerOpen = false;
    if (mColorPickerDlg != nullptr && mColorPickerDlg->activeSelf()) {
        Dialog::hide(*this, mColorPickerDlg, PICKER_TIME);
    }
}

void GameScene::onColorButton(std::int32_t color) {
    // The buttons stay visible while the picker closes; only the first choice counts.
    if (mIsColorPickerOpen && Constants::isSuit(color)) {
        onColorSelected(color);
    }
}

void GameScene::onColorSelected(std::int32_t color) {
    app().log("onColorSelected: ", color);
    const bool connectedMaster =
        mPhotonMgr != nullptr && mPhotonMgr->isConnected() && mPhotonMgr->isMasterClient();
    if (mCurPlayerIndex == 0 || connectedMaster) {
        playSfxEx2(Sfx::ALERT);
        if (mPhotonMgr != nullptr) {
            mPhotonMgr->onColorChanged(color);
        }
    }
    hideColorPicker();
    if (!mDroppedCards.empty()) {
        DROPPED_CARD_COLOR = static_cast<CARD_COLORS>(color);
    }
    Card* top = getLastDroppedCard();
    if (top != nullptr && top->ACTION == ACTION_CARDS::Wild) {
        playSfxEx(Sfx::COLOR_SET);
    }
    if (top != nullptr && top->ACTION == ACTION_CARDS::PlusFour) {
        app().log("onColorSelected +4");
        Player* current = seatPlayer(mCurPlayerIndex);
        Player* next = current != nullptr ? getNextPlayer(current->mID, false) : nullptr;
        playSfxEx(Sfx::COLOR_SET);
        if (next != nullptr) {
            startTask(DealNumOfCards(4, next->mSeatID, true, false));
        }
    } else {
        invokeInTurn("setTurnFinish", COLOR_END_DELAY, [this] { setTurnFinish(); });
    }
    showColorChangeAnim();
    updateBgColor(DROPPED_CARD_COLOR);
}

void GameScene::onColorChangedByOther(std::int32_t color) {
    if (mCardLanding) {
        mHeldColor = color;  // the wild card it is for has not landed here yet
        return;
    }
    DROPPED_CARD_COLOR = static_cast<CARD_COLORS>(color);
    showColorChangeAnim();
    updateBgColor(DROPPED_CARD_COLOR);
    if (mPhotonMgr != nullptr && !mPlayers.empty() && !mTurnOverHere) {
        mPhotonMgr->ackCmdExecute(mPlayers.front()->mID, lastCardType);
    }
}

Card* GameScene::getLastDroppedCard() const {
    return mDroppedCards.empty() ? nullptr : mDroppedCards.back();
}

// --- Effect presentations ------------------------------------------------------------

void GameScene::showSkipAnimation(std::int32_t playerSeatIndex) {
    if (playerSeatIndex < 0 || playerSeatIndex >= MAX_SEATS) {
        return;
    }
    lastSkipPlayer = playerSeatIndex;
    if (Node* badge = mSkipTurnBtns[static_cast<std::size_t>(playerSeatIndex)]) {
        badge->setActive(true);
        app().tweens().scale(*badge, {1.0F, 1.0F}, BADGE_TIME).owner(*this);
    }
    invoke("hideSkipAnim", 0.9, [this] { hideSkipAnim(); });
}

void GameScene::hideSkipAnim() {
    if (Node* badge = mSkipTurnBtns[static_cast<std::size_t>(lastSkipPlayer)]) {
        app().tweens().scale(*badge, {0.0F, 0.0F}, BADGE_TIME).owner(*this);
    }
}

void GameScene::showPlusCardAnimation(std::int32_t playerIndex, const std::string& image) {
    if (playerIndex < 0 || playerIndex >= MAX_SEATS) {
        return;
    }
    lastPlusPlayer = playerIndex;
    if (Node* badge = mPlusCardIndicators[static_cast<std::size_t>(playerIndex)]) {
        if (auto* picture = badge->getComponent<Image>()) {
            picture->setSprite(image);
        }
        badge->setActive(true);
        app().tweens().scale(*badge, {1.0F, 1.0F}, BADGE_TIME).owner(*this);
    }
    invoke("hidePlusCardAnim", 1.0, [this] { hidePlusCardAnim(); });
}

void GameScene::hidePlusCardAnim() {
    if (Node* badge = mPlusCardIndicators[static_cast<std::size_t>(lastPlusPlayer)]) {
        app().tweens().scale(*badge, {0.0F, 0.0F}, BADGE_TIME).owner(*this);
    }
}

void GameScene::showPlayDirection() {
    Node* arrow = mDirections[static_cast<std::size_t>(mPlayDirection == 0 ? 0 : 1)];
    if (arrow == nullptr) {
        return;
    }
    arrow->setActive(true);
    const float turn = mPlayDirection == DIRECTION_CLOCKWISE ? -180.0F : 180.0F;
    app()
        .tweens()
        .rotate(*arrow, {0.0F, 0.0F, turn}, DIRECTION_TURN_TIME)
        .owner(*this)
        .onComplete([this] { onPlayDirRotationComplete(); });
}

void GameScene::onPlayDirRotationComplete() {
    for (Node* arrow : mDirections) {
        if (arrow != nullptr) {
            arrow->setActive(false);
            arrow->setRotation({});
        }
    }
}

void GameScene::showWildCardAnim() {
    playClip(mWildCardAnim, TableSprites::CLIP_WILD);
    invoke("hideWildCardAnim", ANIM_TIME, [this] { hideWildCardAnim(); });
}

void GameScene::hideWildCardAnim() {
    if (mWildCardAnim != nullptr) {
        mWildCardAnim->setActive(false);
    }
}

void GameScene::showColorChangeAnim() {
    if (mColorChangeAnim != nullptr) {
        mColorChangeAnim->setColor(getDroppedColor());
    }
    playClip(mColorChangeAnim, TableSprites::CLIP_COLOR_CHANGE);
    invoke("hideColorChangeAnim", ANIM_TIME, [this] { hideColorChangeAnim(); });
}

void GameScene::hideColorChangeAnim() {
    if (mColorChangeAnim != nullptr) {
        mColorChangeAnim->setActive(false);
    }
}

Color GameScene::getDroppedColor() const {
    return Constants::of(app()).tintOf(DROPPED_CARD_COLOR);
}

}  // namespace kaz
