// A multicast event. It starts with a handler that does nothing, so raising it with
// no subscriber is harmless. Raising calls the handlers registered at that moment:
// the list is copied on write, so a handler that subscribes or unsubscribes others
// during a raise changes the next raise, never the one under way.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kaz {

template <class... Args>
class Event;

// Unsubscribes on destruction (or on reset). Safe whichever of the event and the
// subscription goes first.
class Subscription {
public:
    Subscription() = default;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    Subscription(Subscription&& other) noexcept { *this = std::move(other); }
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            reset();
            mUnsubscribe = std::move(other.mUnsubscribe);
            other.mUnsubscribe = nullptr;
        }
        return *this;
    }
    ~Subscription() { reset(); }

    void reset() {
        if (mUnsubscribe) {
            auto unsubscribe = std::move(mUnsubscribe);
            mUnsubscribe = nullptr;
            unsubscribe();
        }
    }
    [[nodiscard]] bool active() const { return static_cast<bool>(mUnsubscribe); }

private:
    template <class... Args>
    friend class Event;
    explicit Subscription(std::function<void()> unsubscribe)
        : mUnsubscribe(std::move(unsubscribe)) {}

    std::function<void()> mUnsubscribe;
};

template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;
    using Token = std::uint64_t;

    Event() : mState(std::make_shared<State>()) {
        // The do-nothing handler every event begins with.
        add([](Args...) {});
    }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // Adds a handler; the token removes it again.
    Token add(Handler handler) {
        auto next = std::make_shared<List>(*mState->handlers);
        const Token token = ++mState->lastToken;
        next->push_back({token, std::move(handler)});
        mState->handlers = std::move(next);
        return token;
    }

    void remove(Token token) { State::remove(*mState, token); }

    // Adds a handler that stays until the returned subscription ends.
    [[nodiscard]] Subscription subscribe(Handler handler) {
        const Token token = add(std::move(handler));
        std::weak_ptr<State> weak = mState;
        return Subscription([weak, token] {
            if (auto state = weak.lock()) {
                State::remove(*state, token);
            }
        });
    }

    void raise(Args... args) const {
        const std::shared_ptr<const List> snapshot = mState->handlers;
        for (const auto& entry : *snapshot) {
            entry.handler(args...);
        }
    }

    // Handlers now registered, the do-nothing one included.
    [[nodiscard]] std::size_t handlerCount() const { return mState->handlers->size(); }

private:
    struct Entry {
        Token token;
        Handler handler;
    };
    using List = std::vector<Entry>;
    struct State {
        std::shared_ptr<const List> handlers = std::make_shared<const List>();
        Token lastToken = 0;

        static void remove(State& state, Token token) {
            auto next = std::make_shared<List>();
            next->reserve(state.handlers->size());
            for (const auto& entry : *state.handlers) {
                if (entry.token != token) {
                    next->push_back(entry);
                }
            }
            state.handlers = std::move(next);
        }
    };

    std::shared_ptr<State> mState;
};

}  // namespace kaz
