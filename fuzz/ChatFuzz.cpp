// libFuzzer target: the chat of a table in a room, fed by the fuzzer: lines typed into the
// chat's field and sent, lines received from the others (any name, any text, any sender),
// the local player's name, the panel opened and closed. Whatever the text, the chat must
// not crash; each line it takes goes into its log as exactly one line that shows the text
// as it was typed, never as markup; the lines before it keep their look; a line shown as
// the player's own was sent, in a form the other devices accept; and a received line is
// shown when, and only when, the message table's check lets it through.
//
// Input: a first byte of options (seats), then steps, each a byte of kind and its text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzTable.h"
#include "platform/RichText.h"
#include "platform/Widgets.h"
#include "platform/widgets/TextField.h"
#include "session/Messages.h"
#include "table/ChatComp.h"

namespace {

using kaz::fuzz::Bytes;
using kaz::fuzz::require;

std::string shown(const kaz::RichLine& line) {
    std::string text;
    for (const kaz::RichRun& run : line.runs) {
        text += run.text;
    }
    return text;
}

// What escaped text shows: the text, its line breaks as spaces.
std::string asShown(std::string text) {
    for (char& c : text) {
        c = c == '\n' || c == '\r' ? ' ' : c;
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    Bytes in(data, size);
    const std::int32_t seats = 2 + in.byte() % 3;
    const std::int32_t local = 2;
    kaz::fuzz::Table table(seats, local);
    table.start();
    kaz::ChatComp* chat = table.table->view.chat;
    require(chat != nullptr && chat->mChatArea != nullptr && chat->mChatInput != nullptr);
    chat->mName = "Kate";
    const kaz::fuzz::SeatedRoom others(seats, 0);

    // What each line of the log must show, in order; the log starts with what it holds.
    std::vector<std::string> expected;
    for (const kaz::RichLine& line : kaz::parseRichText(chat->mChatArea->text())) {
        expected.push_back(shown(line));
    }

    for (int steps = 0; steps < 32 && !in.empty(); ++steps) {
        switch (in.byte() % 5) {
            case 0: {  // typed and sent
                const std::size_t sentBefore = table.sent.size();
                chat->mChatInput->setText(in.text(255) + in.text(255));
                const std::string typed = kaz::ChatComp::capBytes(chat->mChatInput->text(),
                                                                  kaz::ChatComp::MAX_LINE_BYTES);
                chat->onChatSubmit();
                if (typed.empty()) {
                    require(table.sent.size() == sentBefore);
                    break;
                }
                expected.push_back(asShown(typed));
                // Shown as sent, so sent, and in a form the others take.
                require(table.sent.size() == sentBefore + 1);
                const kaz::testing::SentCall& call = table.sent.back();
                require(call.method == "onReceivedChatMessge");
                kaz::RemoteCall received{call.method, call.args, local};
                require(!kaz::checkCall(received, others));
                require(std::get<std::string>(call.args[1]) == typed);
                break;
            }
            case 1: {  // received from another device
                const std::string name = in.text(64);
                const std::string message = in.text(255);
                const std::int32_t sender = in.in(0, seats + 1);
                const std::int32_t named = in.byte() < 200 ? sender : in.in(0, seats + 1);
                const kaz::RemoteCall call{"onReceivedChatMessge", {name, message, named}, sender};
                table.client->onRemoteCall.raise(call);
                if (!kaz::checkCall(call, others)) {
                    expected.push_back(asShown(name) + ": " + asShown(message));
                }
                break;
            }
            case 2:  // the local player's name, from the profile or a login
                chat->mName = in.text(80);
                break;
            case 3:
                chat->toggleChat();
                break;
            default:
                table.app->advance(0.1 * static_cast<double>(in.byte() % 8));
                break;
        }
        const auto lines = kaz::parseRichText(chat->mChatArea->text());
        require(lines.size() == expected.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            require(shown(lines[i]) == expected[i]);
        }
    }
    return 0;
}
