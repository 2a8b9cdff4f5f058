#include "platform/browser/Page.h"

#include <emscripten/emscripten.h>

#include <cstdlib>
#include <memory>
#include <utility>

// clang-format off
EM_JS(char*, kaz_page_text, (int which), {
    let text = "";
    if (which === 0) {
        text = location.origin;
    } else if (which === 1) {
        text = (location.protocol === "https:" ? "wss://" : "ws://") + location.host + "/";
    } else if (which === 2) {
        const found = /(?:^#|&)join=([A-Za-z0-9]{1,16})/.exec(location.hash);
        text = found ? found[1].toUpperCase() : "";
    }
    const size = lengthBytesUTF8(text) + 1;
    const out = _malloc(size);
    stringToUTF8(text, out, size);
    return out;
});

EM_JS(int, kaz_page_copy, (const char* text), {
    const value = UTF8ToString(text);
    if (navigator.clipboard && navigator.clipboard.writeText) {
        navigator.clipboard.writeText(value).catch(() => {});
        Module.kazClipboard = value;
        return 1;
    }
    const area = document.createElement("textarea");
    area.value = value;
    document.body.appendChild(area);
    area.select();
    let copied = false;
    try { copied = document.execCommand("copy"); } catch (e) { copied = false; }
    area.remove();
    if (copied) {
        Module.kazClipboard = value;
    }
    return copied ? 1 : 0;
});

EM_JS(void, kaz_page_note, (const char* kind, const char* text), {
    (Module.kazEvents = Module.kazEvents || []).push({ kind: UTF8ToString(kind), text: UTF8ToString(text),
                                                       at: performance.now() });
});

EM_JS(void, kaz_page_edit, (int editing), {
    const field = document.getElementById("keys");
    if (!field) {
        return;
    }
    if (editing) {
        field.value = " ";
        field.focus({ preventScroll: true });
    } else if (document.activeElement === field) {
        field.blur();
        Module.canvas.focus();
    }
});

EM_JS(void, kaz_page_ended, (), {
    if (Module.onGameEnded) {
        Module.onGameEnded();
    }
});
// clang-format on

namespace kaz::page {

namespace {

struct Typing {
    std::function<void(const std::string&)> typed;
    std::function<void(const std::string&)> key;
};

Typing& typing() {
    // The page has one keyboard field, and so one receiver of what is typed there.
    static Typing held;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
    return held;
}

std::string take(char* text) {
    std::string out(text);
    std::free(text);
    return out;
}

void frameOf(void* user) {
    auto* frame = static_cast<std::function<bool()>*>(user);
    if (!(*frame)()) {
        emscripten_cancel_main_loop();
        kaz_page_ended();
    }
}

}  // namespace

std::string origin() {
    return take(kaz_page_text(0));
}

std::string serverUrl() {
    return take(kaz_page_text(1));
}

std::string joinCode() {
    return take(kaz_page_text(2));
}

bool copyToClipboard(const std::string& text) {
    return kaz_page_copy(text.c_str()) != 0;
}

void editText(bool editing) {
    kaz_page_edit(editing ? 1 : 0);
}

void onTyping(std::function<void(const std::string& text)> typed,
              std::function<void(const std::string& key)> key) {
    typing() = Typing{std::move(typed), std::move(key)};
}

void runFrames(std::function<bool()> frame) {
    // The loop lives as long as the page: the browser calls it after main has returned.
    auto* held = std::make_unique<std::function<bool()>>(std::move(frame)).release();
    emscripten_set_main_loop_arg(&frameOf, held, 0, 0);
}

void note(const std::string& kind, const std::string& text) {
    kaz_page_note(kind.c_str(), text.c_str());
}

}  // namespace kaz::page

// The page's text field calls these (index.html).
extern "C" EMSCRIPTEN_KEEPALIVE void kaz_page_typed(const char* text) {
    if (kaz::page::typing().typed) {
        kaz::page::typing().typed(text);
    }
}

extern "C" EMSCRIPTEN_KEEPALIVE void kaz_page_key(const char* key) {
    if (kaz::page::typing().key) {
        kaz::page::typing().key(key);
    }
}
