// Writes the relay fuzz target's seed corpus: valid sessions of the fuzzed connections
// (greeting, creating and joining rooms, properties, buffered and other calls, leaving,
// reconnecting, guessing), so that the fuzzer starts from what real clients do.
// Usage: kaz-fuzz-relay-seeds DIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "RelayFuzzInput.h"
#include "WireVersion.h"
#include "kaz/kaz.pb.h"

namespace {

using kaz::fuzz::Step;
using kaz::wire::ClientMessage;

std::string hello() {
    ClientMessage m;
    m.mutable_hello()->set_game_version("v2.3");
    m.mutable_hello()->set_wire_version(kaz::wire::kWireVersion);
    m.mutable_hello()->set_nickname("seed");
    return m.SerializeAsString();
}

std::string join(const std::string& name) {
    ClientMessage m;
    m.mutable_join_room()->set_name(name);
    return m.SerializeAsString();
}

// Asks for a room by property and size instead of by name. It pairs with create, which sets KAZ to
// the room's size and lists it as a lobby property: create("A1232", 3) gives KAZ 3 and three
// places, which joinRandom(3, 3) asks for.
std::string joinRandom(int kaz, int size) {
    ClientMessage m;
    (*m.mutable_join_random_room()->mutable_expected_properties())["KAZ"].set_int_value(kaz);
    m.mutable_join_random_room()->set_expected_max_members(size);
    return m.SerializeAsString();
}

std::string create(const std::string& name, int size) {
    ClientMessage m;
    auto& c = *m.mutable_create_room();
    c.set_name(name);
    c.set_max_members(size);
    c.set_is_open(true);
    c.set_is_visible(true);
    c.set_cleanup_cache_on_leave(true);
    (*c.mutable_custom_properties())["KAZ"].set_int_value(size);
    c.add_lobby_properties("KAZ");
    return m.SerializeAsString();
}

std::string properties(const std::string& key, const std::string& value) {
    ClientMessage m;
    (*m.mutable_set_properties()->mutable_properties())[key].set_string_value(value);
    return m.SerializeAsString();
}

// Open and visible move together, so flag(false) both closes the room and hides it.
std::string flag(bool open) {
    ClientMessage m;
    m.mutable_set_room_flags()->set_open(open);
    m.mutable_set_room_flags()->set_visible(open);
    return m.SerializeAsString();
}

std::string call(const std::string& method, kaz::wire::Target target, int actor = 0,
                 const std::string& text = "") {
    ClientMessage m;
    auto& c = *m.mutable_call();
    c.set_name(method);
    c.set_target(target);
    c.set_target_actor(actor);
    c.add_args()->set_int_value(7);
    if (!text.empty()) {
        c.add_args()->set_string_value(text);
    }
    auto& cards = *c.add_args()->mutable_int_array();
    for (int i = 0; i < 6; ++i) {
        cards.add_values(i);
    }
    c.add_args()->set_member(1);
    return m.SerializeAsString();
}

std::string leave() {
    ClientMessage m;
    // The message has no fields to fill, so this access alone selects its kind; without it the
    // frame would carry no kind at all.
    m.mutable_leave_room();
    return m.SerializeAsString();
}

std::string background() {
    ClientMessage m;
    m.mutable_background()->set_keep_alive_ms(30000);
    return m.SerializeAsString();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kaz-fuzz-relay-seeds DIR\n");
        return 2;
    }
    using kaz::wire::TARGET_ALL;
    using kaz::wire::TARGET_MASTER_CLIENT;
    using kaz::wire::TARGET_MEMBER;
    using kaz::wire::TARGET_OTHERS;
    using kaz::wire::TARGET_OTHERS_BUFFERED;
    // Each session pairs the options byte with its steps, written as connection, reopen, frame,
    // tenths; a last value of 50 moves the clock 5 seconds. With options 1 the target itself
    // greets and joins all four connections, but "room" holds four and has two members already, so
    // only two places are left. A frame must stay under 65536 bytes: encode writes just the low 16
    // bits of its length, and decode would lose its place after a longer one.
    const std::vector<std::pair<std::uint8_t, std::vector<Step>>> sessions = {
        // One joins the well-behaved room, plays and leaves.
        {0,
         {{0, false, hello(), 1},
          {0, false, join("room"), 1},
          {0, false, properties("isRealPlayer", "yes"), 1},
          {0, false, call("onProfileInfoUpdate", TARGET_OTHERS_BUFFERED, 0, "name"), 1},
          {0, false, call("onCardDroppedByOtherPlayer", TARGET_OTHERS), 1},
          {0, false, call("onAckTurnOver", TARGET_MASTER_CLIENT), 1},
          {0, false, leave(), 1}}},
        // Two make a room of their own; a third finds it at random; one leaves.
        {0,
         {{0, false, hello(), 0},
          {0, false, create("A1232", 3), 0},
          {1, false, hello(), 0},
          {1, false, join("A1232"), 0},
          {1, false, properties("isRealPlayer", "1"), 0},
          {0, false, call("onProfileInfoUpdate", TARGET_OTHERS_BUFFERED, 0, "me"), 0},
          {2, false, hello(), 0},
          {2, false, joinRandom(3, 3), 0},
          {2, false, call("dealACK", TARGET_MEMBER, 1), 0},
          {0, false, flag(false), 0},
          {1, false, leave(), 0},
          {3, false, hello(), 0},
          {3, false, joinRandom(3, 3), 10}}},
        // Seated in the room already: everyone calls, fills the buffer, sets properties.
        {1,
         {{0, false, call("setNextPlayerTurn", TARGET_ALL), 0},
          {1, false, call("onProfileInfoUpdate", TARGET_OTHERS_BUFFERED, 0, std::string(1500, 'p')),
           0},
          {1, false, call("onProfileInfoUpdate", TARGET_OTHERS_BUFFERED, 0, std::string(1500, 'q')),
           0},
          {0, false, properties("k", std::string(150, 'v')), 0},
          {0, false, properties("l", std::string(150, 'v')), 0},
          {2, false, hello(), 0},
          {2, false, join("room"), 0},
          {1, false, flag(false), 0},
          {0, false, background(), 50}}},
        // Leaving by closing, then coming back on a new connection.
        {0,
         {{0, false, hello(), 0},
          {0, false, join("room"), 0},
          {0, true, hello(), 0},
          {0, false, join("room"), 0},
          {0, false, call("onCardDroppedByOtherPlayer", TARGET_OTHERS), 0}}},
        // Guessing codes from one address over two connections, then creating one.
        {0,
         {{0, false, hello(), 0},
          {0, false, join("11112"), 0},
          {0, false, join("11113"), 0},
          {0, false, join("11114"), 0},
          {0, false, join("11122"), 0},
          {1, false, hello(), 0},
          {1, false, join("11123"), 0},
          {1, false, join("11124"), 0},
          {1, false, create("room", 4), 0},
          {1, false, create("11133", 3), 0},
          {1, false, leave(), 0}}},
    };
    const std::filesystem::path dir(argv[1]);
    // Makes missing parent directories too, and accepts a directory that is already there.
    std::filesystem::create_directories(dir);
    int index = 0;
    for (const auto& [options, steps] : sessions) {
        const std::string bytes = kaz::fuzz::encode(options, steps);
        // Binary mode keeps the bytes as encoded on platforms that translate line ends. Names run
        // from seed-session-0 in the order of the list, and a second run overwrites the same
        // files.
        std::ofstream file(dir / ("seed-session-" + std::to_string(index++)), std::ios::binary);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Also catches a file that could not be opened, since writing to a failed stream leaves it
        // failed. Files written before it stay in place.
        if (!file) {
            std::fprintf(stderr, "kaz-fuzz-relay-seeds: cannot write in %s\n", argv[1]);
            return 1;
        }
    }
    // After the loop the index equals the number of files written.
    std::printf("%d seed sessions in %s\n", index, argv[1]);
    return 0;
}
