// Player input for the frame loop. Platform backends (or tests) queue pointer, key and
// text events at any time; step 1 of the next frame delivers them: pointer events go to
// the topmost interactive node under the point, and keys read as pressed during the frame
// in which they went down.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/Event.h"
#include "platform/Math.h"

namespace kaz {

class Node;

enum class Key : std::uint8_t { Back, Enter, Backspace, Left, Right, Up, Down, Fullscreen, Count };

class Input {
public:
    void pointerDown(Vec2 canvas);
    void pointerUp(Vec2 canvas);
    // The pointer moved while pressed: the node the press reached follows it (a drag).
    void pointerMove(Vec2 canvas);
    void tapAt(Vec2 canvas);  // down and up at one point
    // Taps the node as a person would: at a point of it that nothing interactive covers.
    // False, and nothing queued, when no part of it is visible and interactive.
    bool tap(const Node& node);
    void keyDown(Key key);
    void keyUp(Key key);
    void text(std::string utf8);

    // During a frame.
    [[nodiscard]] bool wasPressed(Key key) const;

    [[nodiscard]] bool isHeld(Key key) const;
    // Takes the key's press of this frame, so that later readers of the frame do not see it
    // (a layer over the screens that answers the key itself).
    void consume(Key key);
    // What was typed since the last frame, in order: the text, and each Backspace as a
    // backspace character ('\b'), so that a burst within one frame (a fast typist, an
    // on-screen keyboard) edits as it was typed. The focused text field takes it.
    [[nodiscard]] const std::string& typedText() const { return mTyped; }
    static constexpr char BACKSPACE = '\b';

    // Step 1: deliver what was queued, to the nodes of the given roots, topmost root first.
    void dispatch(std::span<Node* const> rootsTopFirst);

    // A point of the node that a tap would reach, if any.
    [[nodiscard]] static std::optional<Vec2> visiblePoint(const Node& node);

    // Raised for each pointer press with the node it reached, if any (for tools).
    Event<Node*> onPointerTarget;
    // Raised when a text field starts (true) or stops (false) taking typed text, so that a
    // platform with an on-screen keyboard shows or hides it.
    Event<bool> onTextEditing;

private:
    enum class Type : std::uint8_t { Down, Move, Up, KeyDown, KeyUp, Text };
    struct Queued {
        Type type;
        Vec2 position;
        Key key = Key::Back;
        std::string text;
    };

    static Node* hit(std::span<Node* const> roots, Vec2 position);

    std::vector<Queued> mQueue;
    std::vector<Queued> mDelivering;
    std::uint32_t mPressed = 0;
    std::uint32_t mHeld = 0;
    std::string mTyped;
    Node* mPressTarget = nullptr;  // cleared when that node goes
    friend class App;
};

}  // namespace kaz
