// The page the browser build runs in: where it was served from, what its address asks for
// and the few things of the browser the game's platform reaches through it (the clipboard,
// the first tap that lets a page start its sound, the frame loop). Only the browser build
// compiles this; the desktop has its own ways of each.
#pragma once

#include <functional>
#include <string>

namespace kaz::page {

// The page's own origin, "http://HOST:PORT" (or https), and the WebSocket address of the
// server that served it: "ws://HOST:PORT/" (wss:// for a page over https).
[[nodiscard]] std::string origin();
[[nodiscard]] std::string serverUrl();
// The room code a join link names ("#join=CODE"), else empty.
[[nodiscard]] std::string joinCode();

// Copies the text to the clipboard; false when the browser has no clipboard for the page.
bool copyToClipboard(const std::string& text);

// Gives the keyboard to the page's own text field while the game edits a text (true), so
// that a phone shows its on-screen keyboard, and back to the game (false). What is typed
// there comes to `typed` (text) and `key` (a key by SDL's name: "Return", "Backspace",
// "Escape"), which the caller sets once.
void editText(bool editing);
void onTyping(std::function<void(const std::string& text)> typed,
              std::function<void(const std::string& key)> key);

// Runs `frame` once per animation frame of the browser, until it returns false; then the
// page says that the game has ended.
void runFrames(std::function<bool()> frame);

// Tells the page (and a test that drives it) a line of the game's own: the test reads
// them from `Module.kazEvents`, each with the page's time of it (ms since navigation).
void note(const std::string& kind, const std::string& text);

}  // namespace kaz::page
