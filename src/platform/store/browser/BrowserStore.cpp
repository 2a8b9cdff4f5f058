// The store in the browser's tab: the same KeyValueStore over the browser's local storage,
// which keeps an origin's entries across reloads and closed tabs. A write is handed to the
// storage before it returns (the storage writes synchronously and persists what it took),
// so what the store acknowledged survives the tab. Each store file of the desktop becomes a
// name space of its own ("kaz:<file>:" before every key); a value carries its kind in its
// first letter ("i:12", "f:0.5", "s:text"). The store keeps a copy of its entries in memory,
// so reads never reach the storage. A group undoes its own writes when one fails: the
// storage has no transactions of its own.
#include <emscripten.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/store/KeyValueStore.h"

// clang-format off
EM_JS(int, kaz_storage_usable, (), {
    try {
        const probe = "kaz:probe";
        window.localStorage.setItem(probe, "1");
        window.localStorage.removeItem(probe);
        return 1;
    } catch (e) {
        return 0;
    }
});

// The keys under a prefix, each followed by a NUL, in one block that the caller frees.
EM_JS(char*, kaz_storage_keys, (const char* prefix), {
    const start = UTF8ToString(prefix);
    let all = "";
    const storage = window.localStorage;
    for (let i = 0; i < storage.length; ++i) {
        const key = storage.key(i);
        if (key !== null && key.startsWith(start)) {
            all += key.substring(start.length) + String.fromCharCode(0);
        }
    }
    const size = lengthBytesUTF8(all) + 1;
    const out = _malloc(size);
    stringToUTF8(all, out, size);
    return out;
});

EM_JS(char*, kaz_storage_get, (const char* key), {
    const value = window.localStorage.getItem(UTF8ToString(key));
    if (value === null) {
        return 0;
    }
    const size = lengthBytesUTF8(value) + 1;
    const out = _malloc(size);
    stringToUTF8(value, out, size);
    return out;
});

// 0: kept; 1: the storage is full; 2: the storage refused for another reason.
EM_JS(int, kaz_storage_set, (const char* key, const char* value), {
    try {
        window.localStorage.setItem(UTF8ToString(key), UTF8ToString(value));
        return 0;
    } catch (e) {
        return e && e.name === "QuotaExceededError" ? 1 : 2;
    }
});

EM_JS(void, kaz_storage_remove, (const char* key), {
    window.localStorage.removeItem(UTF8ToString(key));
});
// clang-format on

namespace kaz {

namespace {

struct Freed {
    void operator()(char* text) const { std::free(text); }
};
using JsText = std::unique_ptr<char, Freed>;

std::string encodeFloat(float value) {
    char text[32];
    const int n = std::snprintf(text, sizeof text, "f:%.9g", static_cast<double>(value));
    return std::string(text, static_cast<std::size_t>(n));
}

}  // namespace

struct KeyValueStore::Db {
    std::string prefix;                                       // empty: memory only
    std::map<std::string, std::string, std::less<>> entries;  // key -> encoded value
    // The group under way: each key's value before the group's first write to it.
    std::optional<std::map<std::string, std::optional<std::string>>> undo;

    [[nodiscard]] const std::string* find(std::string_view key) const {
        const auto it = entries.find(key);
        return it == entries.end() ? nullptr : &it->second;
    }

    void remember(std::string_view key) {
        if (undo && undo->find(std::string(key)) == undo->end()) {
            const std::string* old = find(key);
            undo->emplace(std::string(key),
                          old != nullptr ? std::optional<std::string>(*old) : std::nullopt);
        }
    }

    WriteResult put(std::string_view key, std::string value) {
        remember(key);
        if (!prefix.empty()) {
            const std::string name = prefix + std::string(key);
            switch (kaz_storage_set(name.c_str(), value.c_str())) {
                case 0:
                    break;
                case 1:
                    return WriteResult::failure("the browser's storage for this page is full");
                default:
                    return WriteResult::failure("the browser's storage refused the write");
            }
        }
        entries.insert_or_assign(std::string(key), std::move(value));
        return {};
    }

    void erase(std::string_view key) {
        remember(key);
        if (!prefix.empty()) {
            kaz_storage_remove((prefix + std::string(key)).c_str());
        }
        if (const auto it = entries.find(key); it != entries.end()) {
            entries.erase(it);
        }
    }

    // Puts back each key the group changed as it was before the group.
    void rollBack() {
        auto changed = std::move(*undo);
        undo.reset();
        for (auto& [key, old] : changed) {
            if (old) {
                put(key, std::move(*old));
            } else {
                erase(key);
            }
        }
    }

    void load() {
        const JsText keys(kaz_storage_keys(prefix.c_str()));
        // The block holds the keys one after another, each ended by a NUL.
        const char* at = keys.get();
        while (*at != '\0') {
            const std::string key(at);
            at += key.size() + 1;
            const JsText value(kaz_storage_get((prefix + key).c_str()));
            if (value) {
                entries.emplace(key, value.get());
            }
        }
    }
};

KeyValueStore::KeyValueStore(std::unique_ptr<Db> db, std::filesystem::path file)
    : mDb(std::move(db)), mFile(std::move(file)) {}

KeyValueStore::~KeyValueStore() = default;

std::unique_ptr<KeyValueStore> KeyValueStore::inMemory() {
    return std::make_unique<KeyValueStore>(std::make_unique<Db>(), std::filesystem::path());
}

KeyValueStore::OpenResult KeyValueStore::openOrRecover(const std::filesystem::path& file,
                                                       std::chrono::milliseconds /*busyTimeout*/) {
    OpenResult result;
    if (kaz_storage_usable() == 0) {
        result.cause = "the browser's storage is turned off for this page";
        result.problem = "cannot keep the preferences: " + result.cause;
        return result;
    }
    auto db = std::make_unique<Db>();
    db->prefix = "kaz:" + file.generic_string() + ":";
    db->load();
    result.store = std::make_unique<KeyValueStore>(std::move(db), file);
    return result;
}

std::optional<std::int32_t> KeyValueStore::getInt(std::string_view key) const {
    const std::string* value = mDb->find(key);
    if (value == nullptr || value->size() < 2 || value->compare(0, 2, "i:") != 0) {
        return std::nullopt;
    }
    std::int32_t out = 0;
    const char* first = value->data() + 2;
    const char* last = value->data() + value->size();
    const auto [end, error] = std::from_chars(first, last, out);
    if (error != std::errc() || end != last) {
        return std::nullopt;
    }
    return out;
}

std::optional<float> KeyValueStore::getFloat(std::string_view key) const {
    const std::string* value = mDb->find(key);
    if (value == nullptr || value->size() < 2 || value->compare(0, 2, "f:") != 0) {
        return std::nullopt;
    }
    char* end = nullptr;
    const float out = std::strtof(value->c_str() + 2, &end);
    if (end == value->c_str() + 2 || *end != '\0') {
        return std::nullopt;
    }
    return out;
}

std::optional<std::string> KeyValueStore::getText(std::string_view key) const {
    const std::string* value = mDb->find(key);
    if (value == nullptr || value->size() < 2 || value->compare(0, 2, "s:") != 0) {
        return std::nullopt;
    }
    return value->substr(2);
}

bool KeyValueStore::hasKey(std::string_view key) const {
    return mDb->find(key) != nullptr;
}

std::size_t KeyValueStore::size() const {
    return mDb->entries.size();
}

WriteResult KeyValueStore::setInt(std::string_view key, std::int32_t value) {
    return noted(mDb->put(key, "i:" + std::to_string(value)));
}

WriteResult KeyValueStore::setFloat(std::string_view key, float value) {
    return noted(mDb->put(key, encodeFloat(value)));
}

WriteResult KeyValueStore::setText(std::string_view key, std::string_view value) {
    return noted(mDb->put(key, "s:" + std::string(value)));
}

WriteResult KeyValueStore::deleteKey(std::string_view key) {
    mDb->erase(key);
    return {};
}

WriteResult KeyValueStore::deleteAll() {
    std::vector<std::string> keys;
    keys.reserve(mDb->entries.size());
    for (const auto& [key, value] : mDb->entries) {
        keys.push_back(key);
    }
    for (const std::string& key : keys) {
        mDb->erase(key);
    }
    return {};
}

WriteResult KeyValueStore::group(const std::function<void()>& writes) {
    mDb->undo.emplace();
    return runGroup(
        writes, [this] { mDb->rollBack(); },
        [this] {
            mDb->undo.reset();
            return WriteResult{};
        });
}

}  // namespace kaz
