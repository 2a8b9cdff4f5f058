// libFuzzer target: the remote calls a device receives from its room, as the fuzzer makes
// them: any name, any sender, any number and kind of arguments. Each call goes the whole
// way a received call goes: the check against its row of the message table and against
// the table's view, then its handler, into a real table of two to four seats. Whatever the
// calls, the device must not crash, must keep every card of the round in exactly one
// place, and a call the check lets through must carry the kinds its row declares (the
// handlers read them without looking).
//
// Input: a first byte of options (seats, this device's actor, whether the game has started
// and the cards are dealt),
// then calls one after another, each followed by a byte of time (tenths of a second).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <variant>

#include "FuzzTable.h"
#include "session/Messages.h"

namespace {

using kaz::Arg;
using kaz::CallValue;
using kaz::fuzz::Bytes;
using kaz::fuzz::require;

// The index in CallValue of the kind an argument rule takes.
std::size_t kindOf(Arg rule) {
    switch (rule) {
        case Arg::Member:
            return 3;
        case Arg::CardOrder:
        case Arg::ActorOrder:
            return 2;
        case Arg::Name:
        case Arg::ChatLine:
        case Arg::Link:
            return 1;
        default:
            return 0;
    }
}

std::shared_ptr<kaz::RoomMember> memberOf(kaz::fuzz::Table& table, std::int32_t actor) {
    for (const auto& member : table.client->room) {
        if (member->actorNumber == actor) {
            return member;
        }
    }
    auto stranger = std::make_shared<kaz::RoomMember>();
    stranger->actorNumber = actor;
    return stranger;
}

// A value meant for `rule`, near its range and now and then outside it.
CallValue valueFor(Arg rule, Bytes& in, kaz::fuzz::Table& table, std::int32_t seats) {
    switch (rule) {
        case Arg::Actor:
            return in.in(-1, seats + 1);
        case Arg::Member:
            return memberOf(table, in.in(-1, seats + 1));
        case Arg::CardColor:
            return in.in(-1, 5);
        case Arg::ChosenColor:
            return in.in(-1, 4);
        case Arg::Rank:
            return in.in(-1, 15);
        case Arg::Action:
            return in.in(-1, 6);
        case Arg::Score:
            return in.in(-1, 51);
        case Arg::Direction:
            return in.in(-1, 2);
        case Arg::Avatar:
            return in.in(-2, 13);
        case Arg::MoveCount:
            return in.in(-1, kaz::MAX_TURN_MOVES + 1);
        case Arg::CardOrder: {
            std::vector<std::int32_t> order(54);
            for (std::int32_t i = 0; i < 54; ++i) {
                order[static_cast<std::size_t>(i)] = i;
            }
            for (std::size_t i = 53; i > 0 && !in.empty(); --i) {  // a shuffle the bytes choose
                std::swap(order[i], order[static_cast<std::size_t>(in.in(0, 53)) % (i + 1)]);
            }
            if (in.byte() >= 224) {
                order[static_cast<std::size_t>(in.in(0, 53))] = in.in(-1, 60);
            }
            return order;
        }
        case Arg::ActorOrder: {
            std::vector<std::int32_t> order(static_cast<std::size_t>(in.in(0, 5)));
            for (auto& actor : order) {
                actor = in.in(-1, seats + 1);
            }
            return order;
        }
        case Arg::Name:
            return in.text(kaz::MAX_NAME_BYTES + 8);
        case Arg::ChatLine:
            return in.text(kaz::MAX_CHAT_BYTES + 8);
        case Arg::Link:
            return in.byte() < 128 ? "https://pictures.example/" + in.text(40) : in.text(40);
    }
    return 0;
}

// A value of any kind at all.
CallValue anyValue(Bytes& in, kaz::fuzz::Table& table) {
    switch (in.byte() % 4) {
        case 0:
            return in.int32();
        case 1:
            return in.text(64);
        case 2: {
            std::vector<std::int32_t> list(static_cast<std::size_t>(in.in(0, 60)));
            for (auto& value : list) {
                value = in.in(-2, 60);
            }
            return list;
        }
        default:
            return memberOf(table, in.in(-1, 6));
    }
}

kaz::RemoteCall readCall(Bytes& in, kaz::fuzz::Table& table, std::int32_t seats) {
    kaz::RemoteCall call;
    const std::uint8_t pick = in.byte();
    const kaz::MessageRow* row = nullptr;
    if (pick % (kaz::MESSAGE_COUNT + 1) < kaz::MESSAGE_COUNT) {
        row = &kaz::messageRow(static_cast<kaz::Msg>(pick % (kaz::MESSAGE_COUNT + 1)));
        call.method = std::string(row->name);
    } else {
        call.method = in.text(24);
        row = kaz::findMessage(call.method);
    }
    call.sender = in.in(0, seats + 1);
    const std::uint8_t shape = in.byte();
    const std::size_t argc =
        row != nullptr && shape < 224 ? row->argc : static_cast<std::size_t>(shape % 7);
    for (std::size_t i = 0; i < argc; ++i) {
        const bool fitting = row != nullptr && i < row->argc && in.byte() < 208;
        call.args.push_back(fitting ? valueFor(row->args[i], in, table, seats)
                                    : anyValue(in, table));
    }
    // A played card often comes from the hand of the player named, as a real one would.
    if (row != nullptr && row->id == kaz::Msg::onCardDroppedByOtherPlayer &&
        call.args.size() == 5 && shape % 2 == 0) {
        if (const auto* actor = std::get_if<std::int32_t>(&call.args[0])) {
            if (const kaz::Player* player = table.table->playerById(*actor);
                player != nullptr && !player->mCards.empty()) {
                const kaz::Card* card =
                    player->mCards[static_cast<std::size_t>(in.byte()) % player->mCards.size()];
                call.args[1] = static_cast<std::int32_t>(card->COLOR);
                call.args[2] = card->RANK;
                call.args[3] = static_cast<std::int32_t>(card->ACTION);
                call.args[4] = card->SCORE;
            }
        }
    }
    return call;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    Bytes in(data, size);
    const std::uint8_t options = in.byte();
    const std::int32_t seats = 2 + options % 3;
    const std::int32_t local = 1 + (options / 3) % seats;
    const std::uint8_t stage = (options / 9) % 3;  // not started, seated, dealt
    const bool dealt = stage == 2;
    kaz::fuzz::Table table(seats, local);
    if (stage >= 1) {
        table.start();
    }
    if (dealt) {
        table.deal();
    }
    const kaz::fuzz::SeatedRoom room(seats, 1);
    // NOLINTNEXTLINE(concurrency-mt-unsafe): read before anything runs
    const bool trace = std::getenv("KAZ_FUZZ_TRACE") != nullptr;  // the calls, to stderr
    if (trace) {
        std::fprintf(stderr, "seats %d, this device actor %d, stage %d\n", seats, local, stage);
    }
    for (int calls = 0; calls < 64 && !in.empty(); ++calls) {
        const kaz::RemoteCall call = readCall(in, table, seats);
        if (const kaz::MessageRow* row = kaz::findMessage(call.method);
            row != nullptr && !kaz::checkCall(*row, call, room)) {
            require(call.args.size() == row->argc);
            for (std::size_t i = 0; i < call.args.size(); ++i) {
                require(call.args[i].index() == kindOf(row->args[i]));
            }
        }
        if (trace) {
            std::fprintf(stderr, "call %s from %d:", call.method.c_str(), call.sender);
            for (const CallValue& value : call.args) {
                if (const auto* number = std::get_if<std::int32_t>(&value)) {
                    std::fprintf(stderr, " %d", *number);
                } else if (const auto* list = std::get_if<std::vector<std::int32_t>>(&value)) {
                    std::fprintf(stderr, " [%zu values]", list->size());
                } else if (std::holds_alternative<std::string>(value)) {
                    std::fprintf(stderr, " \"%s\"", std::get<std::string>(value).c_str());
                } else {
                    std::fprintf(stderr, " member %d",
                                 std::get<std::shared_ptr<kaz::RoomMember>>(value)->actorNumber);
                }
            }
            std::fprintf(stderr, "\n");
        }
        table.client->onRemoteCall.raise(call);
        table.app->advance(0.1 * static_cast<double>(in.byte() % 24));
        table.checkCards(dealt);
    }
    return 0;
}
