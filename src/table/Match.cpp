#include "table/Match.h"

#include <algorithm>

namespace kaz {

bool isMatchTarget(std::int32_t target) {
    return std::find(Match::TARGETS.begin(), Match::TARGETS.end(), target) != Match::TARGETS.end();
}

Match::Match(std::int32_t target) : mTarget(isMatchTarget(target) ? target : DEFAULT_TARGET) {}

MatchStanding* Match::find(std::int32_t actor) {
    const auto it = std::find_if(mSeats.begin(), mSeats.end(), [actor](const MatchStanding& seat) {
        return seat.actor == actor;
    });
    return it != mSeats.end() ? &*it : nullptr;
}

std::int32_t Match::totalOf(std::int32_t actor) const {
    const auto it = std::find_if(mSeats.begin(), mSeats.end(), [actor](const MatchStanding& seat) {
        return seat.actor == actor;
    });
    return it != mSeats.end() ? it->total : 0;
}

void Match::seat(std::int32_t actor) {
    if (find(actor) == nullptr) {
        mSeats.push_back(MatchStanding{actor, 0, true});
    }
}

std::int32_t Match::addRound(const std::vector<RoundFinish>& order) {
    if (over() || order.empty()) {
        return 0;
    }
    ++mRounds;
    for (const RoundFinish& finish : order) {
        seat(finish.actor);
        if (!finish.active) {
            find(finish.actor)->active = false;
        }
    }
    // The round's winner is the first still playing; a round ended by departures is never
    // won by a leaver, and a seat that left scores nothing.
    std::int32_t points = 0;
    const RoundFinish& first = order.front();
    if (first.active) {
        for (std::size_t i = 1; i < order.size(); ++i) {
            points += std::max(order[i].handValue, 0);
        }
        find(first.actor)->total += points;
    }
    decide();
    return points;
}

void Match::leave(std::int32_t actor) {
    if (MatchStanding* seat = find(actor); seat != nullptr && !over()) {
        seat->active = false;
        decide();
    }
}

void Match::decide() {
    std::vector<const MatchStanding*> playing;
    for (const MatchStanding& seat : mSeats) {
        if (seat.active) {
            playing.push_back(&seat);
        }
    }
    if (!playing.empty() && playing.size() < 2 && mSeats.size() >= 2) {
        mWinner = playing.front()->actor;  // the others have gone
        return;
    }
    const auto top = std::max_element(
        playing.begin(), playing.end(),
        [](const MatchStanding* a, const MatchStanding* b) { return a->total < b->total; });
    if (top != playing.end() && (*top)->total >= mTarget) {
        mWinner = (*top)->actor;
    }
}

std::vector<MatchStanding> Match::standing() const {
    std::vector<MatchStanding> list = mSeats;
    std::stable_sort(list.begin(), list.end(), [](const MatchStanding& a, const MatchStanding& b) {
        if (a.active != b.active) {
            return a.active;
        }
        return a.total > b.total;
    });
    return list;
}

std::optional<std::int32_t> Match::nearest() const {
    const std::vector<MatchStanding> list = standing();
    if (list.empty() || !list.front().active) {
        return std::nullopt;
    }
    if (list.size() > 1 && list[1].active && list[1].total == list.front().total) {
        return std::nullopt;  // level: nobody is nearer
    }
    return list.front().actor;
}

std::vector<std::int32_t> Match::saved() const {
    std::vector<std::int32_t> out{mTarget, mRounds};
    for (const MatchStanding& seat : mSeats) {
        out.push_back(seat.actor);
        out.push_back(seat.total);
        out.push_back(seat.active ? 1 : 0);
    }
    return out;
}

std::optional<Match> Match::restored(const std::vector<std::int32_t>& saved) {
    if (saved.size() < 2 || (saved.size() - 2) % 3 != 0 || !isMatchTarget(saved[0]) ||
        saved[1] < 0) {
        return std::nullopt;
    }
    Match match(saved[0]);
    match.mRounds = saved[1];
    for (std::size_t i = 2; i < saved.size(); i += 3) {
        const std::int32_t actor = saved[i];
        const std::int32_t total = saved[i + 1];
        const std::int32_t active = saved[i + 2];
        if (total < 0 || (active != 0 && active != 1) || match.find(actor) != nullptr) {
            return std::nullopt;
        }
        match.mSeats.push_back(MatchStanding{actor, total, active == 1});
    }
    match.decide();
    return match;
}

}  // namespace kaz
