#include "table/ReplayPlayer.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <variant>

#include "cards/Card.h"
#include "cards/Player.h"
#include "cards/Shuffle.h"
#include "platform/App.h"
#include "platform/ClipPlayer.h"
#include "platform/Node.h"
#include "platform/RichText.h"
#include "platform/Widgets.h"
#include "platform/mp/RoomMember.h"
#include "session/Messages.h"
#include "session/PhotonManager.h"
#include "table/GameScene.h"
#include "table/ReplayRecorder.h"
#include "table/TableDigest.h"
#include "table/TableSprites.h"

namespace kaz {

namespace {

// Table time a table may take to show a call before the next comes all the same (a step
// that never settles must not hold the playback up for good).
constexpr double SETTLE_LIMIT = 20.0;

const std::int32_t* numberAt(const ReplayCall& call, std::size_t i) {
    return i < call.args.size() ? std::get_if<std::int32_t>(&call.args[i]) : nullptr;
}

const std::vector<std::int32_t>* numbersAt(const ReplayCall& call, std::size_t i) {
    return i < call.args.size() ? std::get_if<std::vector<std::int32_t>>(&call.args[i]) : nullptr;
}

bool isMove(std::uint8_t message) {
    const auto id = static_cast<Msg>(message);
    return id == Msg::onCardDroppedByOtherPlayer || id == Msg::onAddNewCardToPlayer;
}

std::string callName(const ReplayCall& call) {
    return call.message < MESSAGE_COUNT
               ? std::string(messageRow(static_cast<Msg>(call.message)).name)
               : "message " + std::to_string(call.message);
}

}  // namespace

ReplayPlayer::ReplayPlayer(Node& node, Replay replay)
    : Component(node), mReplay(std::move(replay)) {
    mTurns = static_cast<std::size_t>(
        std::count_if(mReplay.calls.begin(), mReplay.calls.end(), [](const ReplayCall& call) {
            return call.message == static_cast<std::uint8_t>(Msg::setNextPlayerTurn);
        }));
}

GameScene* ReplayPlayer::table() const {
    return node().getComponent<GameScene>();
}

void ReplayPlayer::start() {
    app().setTimeScale(mSpeed);
}

void ReplayPlayer::onDisable() {
    app().setTimeScale(1.0);
}

void ReplayPlayer::pause() {
    if (mState == State::Playing) {
        mState = State::Paused;
        mStepping = false;
        onChanged.raise();
    }
}

void ReplayPlayer::play() {
    if (mState == State::Paused) {
        mState = State::Playing;
        mStepping = false;
        onChanged.raise();
    }
}

void ReplayPlayer::step() {
    if (finished()) {
        return;
    }
    mState = State::Playing;
    mStepping = true;
    mWait = 0.0;
    onChanged.raise();
}

void ReplayPlayer::setSpeed(std::int32_t speed) {
    std::int32_t chosen = SPEEDS[0];
    for (const std::int32_t s : SPEEDS) {
        if (s <= speed) {
            chosen = s;
        }
    }
    mSpeed = chosen;
    app().setTimeScale(mSpeed);
    onChanged.raise();
}

std::string ReplayPlayer::positionLine() const {
    std::string line = "Turn " + std::to_string(mTurn) + " of " + std::to_string(mTurns) + " - ";
    switch (mState) {
        case State::Playing:
            return line + "playing " + std::to_string(mSpeed) + "x";
        case State::Paused:
            return line + "paused";
        case State::Ended:
            return line + "digests equal";
        case State::Differs:
            break;
    }
    return line + "stopped: it differs";
}

bool ReplayPlayer::tableSettled() const {
    const GameScene* t = table();
    if (t == nullptr) {
        return false;
    }
    const RoundState& r = t->round;
    // The deal (the first call's) ends with the round's facts begun.
    if (mNext > 0 && t->mRoundStartedAt < 0.0) {
        return false;
    }
    if (r.landing || r.cardMoving || r.penaltyLeft != 0) {
        return false;
    }
    // The result comes once this table has ended the round itself (its finishing order
    // made), when a seat has played its last card here.
    const bool resultNext =
        mNext < mReplay.calls.size() &&
        mReplay.calls[mNext].message == static_cast<std::uint8_t>(Msg::onGameResultRecvd);
    return !resultNext || !endPending();
}

bool ReplayPlayer::endPending() const {
    const GameScene* t = table();
    return t != nullptr && !t->round.over && t->round.winner() != nullptr;
}

void ReplayPlayer::seat() {
    GameScene& t = *table();
    // The own seat first: the table seats it at seat 0 and the others after it by their
    // numbers, as the recording table did. Every seat is a person's here, so that the
    // table plays none of them.
    std::vector<std::shared_ptr<RoomMember>> members;
    std::vector<ReplaySeat> seats = mReplay.seats;
    std::stable_partition(seats.begin(), seats.end(),
                          [this](const ReplaySeat& s) { return s.actor == mReplay.ownActor; });
    for (const ReplaySeat& s : seats) {
        members.push_back(RoomMember::makeLocal(
            s.actor, s.name, {{std::string(PhotonManager::REAL_PLAYER_PROPERTY), true}}));
    }
    // The match first: the seating stands the seats in it.
    if (!mReplay.match.empty()) {
        t.round.match = Match::restored(mReplay.match);
        if (!t.round.match) {
            stop("the replay's match cannot be read");
            return;
        }
    }
    t.updateJoinedPlayers(members);
    for (Player* player : t.round.seats) {
        for (const ReplaySeat& s : mReplay.seats) {
            if (s.actor == player->mID) {
                player->mName = s.name;
                const auto seatNumber = static_cast<std::size_t>(player->mSeatID);
                if (seatNumber < t.view.profileNames.size() &&
                    t.view.profileNames[seatNumber] != nullptr) {
                    t.view.profileNames[seatNumber]->setText(escapeMarkup(s.name));
                    t.view.profileNames[seatNumber]->node().setActive(true);
                }
            }
        }
    }
    mSeated = true;
}

void ReplayPlayer::faceUp() {
    const GameScene* t = table();
    if (t == nullptr) {
        return;
    }
    // Nobody plays here: the own seat's prompts (the pile's hint, the call button) stay away.
    for (Node* prompt : {t->view.drawHint, t->view.callButton}) {
        if (prompt != nullptr && prompt->activeSelf()) {
            prompt->setActive(false);
        }
    }
    for (const Player* player : t->round.seats) {
        for (Card* card : player->mCards) {
            card->turnUpCard(true);
        }
    }
}

void ReplayPlayer::stop(std::string difference) {
    mDifference = std::move(difference);
    mState = State::Differs;
    app().log("replay: ", mDifference);
    onChanged.raise();
}

void ReplayPlayer::update(float dt) {
    GameScene* t = table();
    if (t == nullptr) {
        return;
    }
    faceUp();
    if (!mSeated) {
        if (t->round.drawPile.empty()) {
            return;  // the deck's cards are not made yet
        }
        if (mReplay.seats.size() < 2 || mReplay.seats.size() > GameScene::MAX_SEATS) {
            stop("the replay seats " + std::to_string(mReplay.seats.size()) +
                 " players: it cannot be played back");
            return;
        }
        seat();
        if (finished()) {
            return;
        }
    }
    // The table between a seat's last card and its own end of the round (the finishing
    // order made): a device that heard the result in that moment kept its last check then.
    if (t->round.winner() != nullptr && !t->round.over && !t->round.landing) {
        mBeforeEnd = ReplayRecorder::digestHash(digestOf(t->round));
    }
    if (mState != State::Playing) {
        return;
    }
    mWait -= dt;
    // The deal (a card a frame, however long the frames) is always waited for.
    if (mNext > 0 && t->mRoundStartedAt < 0.0) {
        mWait = std::max(mWait, 0.0);
        return;
    }
    if (!tableSettled() && mWait > -SETTLE_LIMIT) {
        return;
    }
    if (mWait > 0.0) {
        return;
    }
    if (mNext >= mReplay.calls.size()) {
        if (endPending() && mWait > -SETTLE_LIMIT) {
            return;  // the round ends on this table after its last card
        }
        checkDigests();
        if (finished()) {
            return;
        }
        if (mChecks < mReplay.checks.size()) {
            stop("the replay ends before its check " + std::to_string(mChecks));
            return;
        }
        if (!mReplay.finishOrder.empty() && !t->round.over) {
            stop("the replay ends before its round does, after call " + std::to_string(mNext));
            return;
        }
        mState = State::Ended;
        app().log("replay: the end, digests equal: ", mNext, " calls, ", mChecks, " checks");
        onChanged.raise();
        return;
    }
    const ReplayCall& call = mReplay.calls[mNext];
    if (!dispatch(call)) {
        stop("differs at call " + std::to_string(mNext) + " (turn " + std::to_string(mTurn) +
             "): " + callName(call) + " does not fit this table");
        return;
    }
    ++mNext;
    faceUp();
    checkDigests();
    if (finished()) {
        return;
    }
    mWait = 0.0;
    if (mNext < mReplay.calls.size()) {
        const ReplayCall& next = mReplay.calls[mNext];
        if (isMove(next.message)) {
            mWait = MOVE_PAUSE;
        } else if (next.message == static_cast<std::uint8_t>(Msg::setNextPlayerTurn)) {
            mWait = TURN_PAUSE;
        }
    }
    if (mStepping) {
        mStepping = false;
        mState = State::Paused;
    }
    onChanged.raise();
}

void ReplayPlayer::checkDigests() {
    const GameScene& t = *table();
    while (mChecks < mReplay.checks.size() && mReplay.checks[mChecks].calls <= mNext) {
        const ReplayCheck& check = mReplay.checks[mChecks];
        const std::uint32_t here = ReplayRecorder::digestHash(digestOf(t.round));
        const bool atEnd = check.calls >= mReplay.calls.size();
        if (here != check.digest && atEnd && endPending()) {
            return;  // taken at the round's end here: once this table has ended it
        }
        if (here != check.digest && !(atEnd && mBeforeEnd == check.digest)) {
            stop("the table's digest differs from the replay's at call " +
                 std::to_string(check.calls) + " (turn " + std::to_string(mTurn) + ", check " +
                 std::to_string(mChecks) + ")");
            return;
        }
        ++mChecks;
    }
}

bool ReplayPlayer::dispatch(const ReplayCall& call) {
    GameScene& t = *table();
    const std::int32_t* first = numberAt(call, 0);
    Player* named = first != nullptr ? t.playerById(*first) : nullptr;
    // A card or a draw is of the seat whose turn it is (what a receiving table checks).
    Player* mover = named != nullptr && named->mID == mTurnActor ? named : nullptr;
    // A move of the seat whose turn it is, from that seat's own device: the table keeps what
    // it was before it, as a receiving table does (a time-out may take it back).
    auto ownDeviceMove = [&] {
        if (call.sender != 0 && first != nullptr && call.sender == *first && *first == mTurnActor) {
            t.noteSeatMove();
            ++mSeatMoves;
        }
    };
    switch (static_cast<Msg>(call.message)) {
        case Msg::setCardIndices: {
            const auto* order = numbersAt(call, 0);
            if (order == nullptr || mNext != 0 || !isPermutation(*order, t.round.drawPile.size())) {
                return false;
            }
            t.updateCardIndices(*order);
            return true;
        }
        case Msg::setNextPlayerTurn:
            if (named == nullptr) {
                return false;
            }
            mTurnActor = named->mID;
            mSeatMoves = 0;
            ++mTurn;
            t.beginTurn(named->mSeatID);
            return true;
        case Msg::onCardDroppedByOtherPlayer: {
            const std::int32_t* color = numberAt(call, 1);
            const std::int32_t* rank = numberAt(call, 2);
            const std::int32_t* action = numberAt(call, 3);
            const std::int32_t* score = numberAt(call, 4);
            if (mover == nullptr || color == nullptr || rank == nullptr || action == nullptr ||
                score == nullptr || *action < 0 ||
                *action > static_cast<std::int32_t>(ACTION_CARDS::Wild)) {
                return false;
            }
            Card* card = mover->getCard(static_cast<CARD_COLORS>(*color), *rank,
                                        static_cast<ACTION_CARDS>(*action), *score);
            if (card == nullptr) {
                return false;  // not in that hand
            }
            ownDeviceMove();
            t.playCardOfOther(mover->mSeatID, *card);
            return true;
        }
        case Msg::onAddNewCardToPlayer:
            if (mover == nullptr) {
                return false;
            }
            ownDeviceMove();
            t.onOtherPlayerDeckTap(mover->mSeatID);
            return true;
        case Msg::onColorChangedByPlayer:
            if (first == nullptr || *first < 0 || *first > 3) {
                return false;
            }
            if (t.round.choosingColor) {
                t.onColorSelected(*first);  // the own seat's picker waits: its choice
            } else {
                t.onColorChangedByOther(*first);
            }
            return true;
        case Msg::onCatchToPlayer:
            if (named == nullptr) {
                return false;
            }
            named->mIsKAZdisplayed = false;
            t.onCatch(named->mSeatID);
            return true;
        case Msg::onKAZShownToPlayer:
        case Msg::onKazHiddenByPlayer:
            if (named != nullptr) {
                named->mIsKAZdisplayed =
                    call.message == static_cast<std::uint8_t>(Msg::onKAZShownToPlayer);
            }
            return named != nullptr;
        case Msg::onKAZannouncedByPlayer:
            if (named == nullptr) {
                return false;
            }
            if (named->mSeatID == 0) {
                // The own seat's call as its player made it (the call shown at the seat);
                // the table's own announcement there would offer the call button.
                if (Node* badge = t.view.callBadges[0]) {
                    badge->setActive(true);
                    if (auto* clip = badge->getComponent<ClipPlayer>()) {
                        clip->play(TableSprites::CLIP_CALL);
                    }
                }
            } else {
                t.makeKAZAnnouncement(named->mSeatID);
            }
            named->mIsKAZdisplayed = false;
            return true;
        case Msg::onReloadDeck:
            t.reloadDrawPile();
            return true;
        case Msg::onSetPlayDirection:
            if (first == nullptr || (*first != 0 && *first != 1)) {
                return false;
            }
            t.setPlayDirection(*first);
            return true;
        case Msg::onGameResultRecvd: {
            const auto* order = numbersAt(call, 0);
            if (order == nullptr || order->empty() ||
                !std::all_of(order->begin(), order->end(),
                             [&t](std::int32_t actor) { return t.playerById(actor) != nullptr; })) {
                return false;
            }
            t.showResult(*order);
            return true;
        }
        case Msg::onSeatLeftRound:
            if (named == nullptr) {
                return false;
            }
            t.onPlayerDisconnected(named->mID);
            return true;
        case Msg::onSeatTimeOut: {
            const std::int32_t* seen = numberAt(call, 1);
            if (named == nullptr || seen == nullptr || *seen < 0) {
                return false;
            }
            if (named->mID == mTurnActor && static_cast<std::size_t>(*seen) < mSeatMoves) {
                t.takeBackSeatMoves(static_cast<std::size_t>(*seen));
                mSeatMoves = static_cast<std::size_t>(*seen);
            }
            return true;
        }
        default:
            // Acknowledgements, requests to the master, profiles, chat, play again: nothing
            // that the table shows of the round.
            return call.message < MESSAGE_COUNT;
    }
}

}  // namespace kaz
