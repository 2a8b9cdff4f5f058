#include "table/TableDigest.h"

#include <algorithm>
#include <array>

#include "cards/Card.h"
#include "cards/Player.h"
#include "table/RoundState.h"

namespace kaz {

namespace {

// Colour goes in the high four bits and rank in the low four: colour 1 with rank 10 gives 1 * 16 +
// 10 = 26. The masks keep a negative or large value from spilling into the other half, so colour
// -1 packs as 15.
std::uint8_t byteOf(const Card& card) {
    return static_cast<std::uint8_t>((static_cast<std::int32_t>(card.COLOR) & 0x0f) * 16 +
                                     (card.RANK & 0x0f));
}

std::vector<std::uint8_t> bytesOf(const std::vector<Card*>& cards) {
    std::vector<std::uint8_t> out;
    out.reserve(cards.size());
    for (const Card* card : cards) {
        // A null entry keeps its place as 0xff, so the cards after it keep their indexes.
        out.push_back(card == nullptr ? 0xff : byteOf(*card));
    }
    return out;
}

std::string listText(const std::vector<std::uint8_t>& cards) {
    std::string out;
    for (const std::uint8_t card : cards) {
        if (!out.empty()) {
            out += ' ';
        }
        out += cardCode(card);
    }
    return out;
}

// The first difference of two card lists, or none.
std::optional<std::string> listDifference(const std::string& what,
                                          const std::vector<std::uint8_t>& one,
                                          const std::vector<std::uint8_t>& other) {
    // Indexes count from 0 and stop at the shorter list, so neither list is read past its end.
    const std::size_t common = std::min(one.size(), other.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (one[i] != other[i]) {
            std::string out = what;
            out.append(": card ")
                .append(std::to_string(i))
                .append(" is ")
                .append(cardCode(one[i]))
                .append(" on one and ")
                .append(cardCode(other[i]))
                .append(" on the other");
            return out;
        }
    }
    // Reached only when the shorter list matches the start of the longer one, or is empty.
    if (one.size() != other.size()) {
        std::string out = what;
        out.append(": ")
            .append(std::to_string(one.size()))
            .append(" cards on one and ")
            .append(std::to_string(other.size()))
            .append(" on the other");
        return out;
    }
    return std::nullopt;
}

std::optional<std::string> numberDifference(const char* what, std::int32_t one,
                                            std::int32_t other) {
    if (one == other) {
        return std::nullopt;
    }
    std::string out = what;
    out.append(": ")
        .append(std::to_string(one))
        .append(" on one and ")
        .append(std::to_string(other))
        .append(" on the other");
    return out;
}

}  // namespace

std::string cardCode(std::uint8_t card) {
    static constexpr std::array<char, 6> kColors{'r', 'g', 'b', 'y', 'w', 'n'};
    static constexpr std::array<char, 16> kRanks{'0', '1', '2', '3', '4', '5', '6', '7',
                                                 '8', '9', 'S', 'R', 'T', 'F', 'W', '?'};
    if (card == 0xff) {
        return "--";
    }
    // For 26, 26 / 16 = 1 gives 'g' and 26 % 16 = 10 gives 'S', so "gS". A colour past the table
    // becomes '?', while the remainder is at most 15 and always has an entry.
    const std::size_t color = card / 16U;
    std::string out;
    out += color < kColors.size() ? kColors.at(color) : '?';
    out += kRanks.at(card % 16U);
    return out;
}

TableDigest digestOf(const RoundState& round) {
    TableDigest digest;
    digest.drawPile = bytesOf(round.drawPile);
    digest.discardPile = bytesOf(round.discards);
    for (const Player* player : round.seats) {
        if (player == nullptr) {
            continue;
        }
        std::vector<std::uint8_t> hand = bytesOf(player->mCards);
        std::sort(hand.begin(), hand.end());
        digest.hands.emplace_back(player->mID, std::move(hand));
    }
    std::sort(digest.hands.begin(), digest.hands.end());
    digest.color = static_cast<std::int32_t>(round.color);
    digest.rank = round.rank;
    digest.direction = round.direction;
    // A round that is over has no turn: its seats stand in finishing order by then, each
    // device's from its own seat 0, so the turn's position names no one player any more.
    if (const Player* turn = round.over ? nullptr : round.seat(round.turn)) {
        digest.turnActor = turn->mID;
    }
    if (round.match.has_value()) {
        digest.matchTarget = round.match->target();
        for (const MatchStanding& seat : round.match->standing()) {
            digest.standing.emplace_back(seat.actor, seat.total * 2 + (seat.active ? 1 : 0));
        }
        std::sort(digest.standing.begin(), digest.standing.end());
    }
    return digest;
}

std::string TableDigest::text() const {
    std::string out = "draw[";
    out.append(listText(drawPile)).append("] discard[").append(listText(discardPile)).append("]");
    for (const auto& [actor, hand] : hands) {
        out.append(" hand ").append(std::to_string(actor)).append("[").append(listText(hand));
        out.append("]");
    }
    out.append(" match ")
        .append(std::to_string(color))
        .append("/")
        .append(std::to_string(rank))
        .append(" direction ")
        .append(std::to_string(direction))
        .append(" turn ")
        .append(std::to_string(turnActor));
    if (matchTarget > 0) {
        out.append(" to ").append(std::to_string(matchTarget)).append(" standing[");
        for (std::size_t i = 0; i < standing.size(); ++i) {
            const auto [actor, score] = standing[i];
            out.append(i > 0 ? " " : "").append(std::to_string(actor)).append(":");
            out.append(std::to_string(score / 2)).append(score % 2 == 1 ? "" : "-");
        }
        out.append("]");
    }
    return out;
}

std::optional<std::string> firstDifference(const TableDigest& one, const TableDigest& other) {
    if (auto d = numberDifference("whose turn (actor)", one.turnActor, other.turnActor)) {
        return d;
    }
    if (auto d = listDifference("the draw pile", one.drawPile, other.drawPile)) {
        return d;
    }
    if (auto d = listDifference("the discard pile", one.discardPile, other.discardPile)) {
        return d;
    }
    const std::size_t seats = std::min(one.hands.size(), other.hands.size());
    for (std::size_t i = 0; i < seats; ++i) {
        if (one.hands[i].first != other.hands[i].first) {
            return numberDifference("the actors at the table", one.hands[i].first,
                                    other.hands[i].first);
        }
        std::string what = "the hand of actor ";
        what.append(std::to_string(one.hands[i].first));
        if (auto d = listDifference(what, one.hands[i].second, other.hands[i].second)) {
            return d;
        }
    }
    if (auto d = numberDifference("hands at the table", static_cast<std::int32_t>(one.hands.size()),
                                  static_cast<std::int32_t>(other.hands.size()))) {
        return d;
    }
    if (auto d = numberDifference("the colour to match", one.color, other.color)) {
        return d;
    }
    if (auto d = numberDifference("the rank to match", one.rank, other.rank)) {
        return d;
    }
    if (auto d = numberDifference("the direction of play", one.direction, other.direction)) {
        return d;
    }
    if (auto d = numberDifference("the match's target", one.matchTarget, other.matchTarget)) {
        return d;
    }
    const std::size_t standings = std::min(one.standing.size(), other.standing.size());
    for (std::size_t i = 0; i < standings; ++i) {
        if (one.standing[i].first != other.standing[i].first) {
            return numberDifference("the actors in the match", one.standing[i].first,
                                    other.standing[i].first);
        }
        std::string what = "the match total (x2, +1 still playing) of actor ";
        what.append(std::to_string(one.standing[i].first));
        if (auto d =
                numberDifference(what.c_str(), one.standing[i].second, other.standing[i].second)) {
            return d;
        }
    }
    if (auto d =
            numberDifference("seats in the match", static_cast<std::int32_t>(one.standing.size()),
                             static_cast<std::int32_t>(other.standing.size()))) {
        return d;
    }
    return std::nullopt;
}

}  // namespace kaz
