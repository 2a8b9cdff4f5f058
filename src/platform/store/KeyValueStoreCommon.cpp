// What every backend of the store shares: the set-up written once, the group's first
// failure, and where the user's data folder is. Each backend (SQLite on the desktop, the
// browser's storage in the tab) defines the Db behind the class and its reads and writes.
#include <cstdlib>
#include <functional>
#include <type_traits>
#include <utility>

#include "platform/store/KeyValueStore.h"

namespace kaz {

WriteResult KeyValueStore::noted(WriteResult result) {
    if (!result && mInGroup && !mGroupFailure) {
        mGroupFailure = result.error;
    }
    return result;
}

WriteResult KeyValueStore::runGroup(const std::function<void()>& writes,
                                    const std::function<void()>& rollBack,
                                    const std::function<WriteResult()>& commit) {
    mGroupFailure.reset();
    mInGroup = true;
    try {
        writes();
    } catch (...) {
        mInGroup = false;
        rollBack();
        throw;
    }
    mInGroup = false;
    if (mGroupFailure) {
        rollBack();
        return WriteResult::failure("a write of the group failed (" + *mGroupFailure +
                                    "); none was kept");
    }
    return commit();
}

KeyValueStore::SetUp KeyValueStore::initialiseOnce(std::string_view marker,
                                                   std::int32_t markerValue,
                                                   const std::vector<StoredEntry>& entries) {
    SetUp setUp;
    setUp.result = group([&] {
        mLastError.clear();
        const bool present = hasKey(marker);
        if (!mLastError.empty()) {
            mGroupFailure = mLastError;  // unknown whether set up: wipe nothing
            return;
        }
        if (present) {
            return;
        }
        deleteAll();
        for (const StoredEntry& entry : entries) {
            std::visit(
                [&](const auto& value) {
                    using V = std::decay_t<decltype(value)>;
                    if constexpr (std::is_same_v<V, std::int32_t>) {
                        setInt(entry.key, value);
                    } else if constexpr (std::is_same_v<V, float>) {
                        setFloat(entry.key, value);
                    } else {
                        setText(entry.key, value);
                    }
                },
                entry.value);
        }
        setInt(marker, markerValue);
        setUp.ran = true;
    });
    if (!setUp.result) {
        setUp.ran = false;
    }
    return setUp;
}

std::optional<std::filesystem::path> dataFolderFrom(const char* xdgDataHome, const char* home) {
    // The XDG rule: a relative XDG_DATA_HOME is invalid and is ignored.
    if (xdgDataHome != nullptr && *xdgDataHome != '\0') {
        const std::filesystem::path xdg(xdgDataHome);
        if (xdg.is_absolute()) {
            return xdg / "kaz";
        }
    }
    if (home != nullptr && *home != '\0') {
        return std::filesystem::path(home) / ".local" / "share" / "kaz";
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> userDataFolder() {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): read on the main thread at start-up
    return dataFolderFrom(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

}  // namespace kaz
