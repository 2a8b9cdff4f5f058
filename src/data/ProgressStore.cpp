#include "data/ProgressStore.h"

#include "data/PreferenceManager.h"
#include "platform/App.h"

namespace kaz {

namespace {

std::string storedRecords(App& app, PlayMode mode) {
    switch (mode) {
        case PlayMode::Random:
            return PreferenceManager::records_random(app);
        case PlayMode::Friends:
            return PreferenceManager::records_friends(app);
        case PlayMode::Computers:
            break;
    }
    return PreferenceManager::records_computers(app);
}

void storeRecords(App& app, PlayMode mode, const Records& records) {
    const std::string text = formatRecords(records);
    switch (mode) {
        case PlayMode::Random:
            PreferenceManager::setRecords_random(app, text);
            return;
        case PlayMode::Friends:
            PreferenceManager::setRecords_friends(app, text);
            return;
        case PlayMode::Computers:
            break;
    }
    PreferenceManager::setRecords_computers(app, text);
}

}  // namespace

std::int64_t ProgressStore::coins(App& app, Purse purse) {
    return purse == Purse::Login ? PreferenceManager::coins_fb(app)
                                 : PreferenceManager::coins_guest(app);
}

Records ProgressStore::records(App& app, PlayMode mode) {
    return parseRecords(storedRecords(app, mode));
}

Standing ProgressStore::read(App& app, Purse purse, PlayMode mode) {
    Standing standing;
    standing.coins = coins(app, purse);
    standing.tickets = PreferenceManager::tickets(app);
    standing.xp = PreferenceManager::playerXP(app);
    // The levels follow from the experience; the stored copies are for whoever reads them.
    standing.xpLevel = progress::levelForXp(standing.xp);
    standing.playerLevel = progress::playerLevelFor(standing.xpLevel);
    standing.records = records(app, mode);
    return standing;
}

bool ProgressStore::canPayEntry(App& app, Purse purse, PlayMode mode) {
    return progress::canPayEntry(mode, coins(app, purse), PreferenceManager::tickets(app));
}

ProgressStore::Recorded ProgressStore::recordRound(
    App& app, Purse purse, const RoundOutcome& round,
    const std::function<void(std::string_view)>& afterWrite) {
    Recorded recorded;
    recorded.before = read(app, purse, round.mode);
    const progress::Applied applied = progress::apply(recorded.before, round);
    recorded.after = applied.after;
    recorded.pay = applied.pay;
    const Standing& after = recorded.after;
    const bool baseline = PreferenceManager::levelShown(app) <= 0;
    const auto wrote = [&](std::string_view key) {
        if (afterWrite) {
            afterWrite(key);
        }
    };
    const WriteResult result = PreferenceManager::group(app, [&] {
        if (purse == Purse::Login) {
            PreferenceManager::setCoins_fb(app, after.coins);
            wrote("coins_fb");
        } else {
            PreferenceManager::setCoins_guest(app, after.coins);
            wrote("coins_guest");
        }
        PreferenceManager::setTickets(app, after.tickets);
        wrote("tickets");
        PreferenceManager::setPlayerXP(app, after.xp);
        wrote("playerXP");
        PreferenceManager::setPlayerXPLevel(app, after.xpLevel);
        wrote("playerXPLevel");
        PreferenceManager::setPlayerLevel(app, after.playerLevel);
        wrote("playerLevel");
        if (baseline) {
            // The level before this round counts as told, so that the one it reaches is new.
            PreferenceManager::setLevelShown(app, recorded.before.xpLevel);
            wrote("levelShown");
        }
        storeRecords(app, round.mode, after.records);
        wrote(std::string("records_").append(playModeName(round.mode)));
    });
    recorded.stored = static_cast<bool>(result);
    recorded.error = result.error;
    const std::string outcome = recorded.stored ? "" : " (not stored: " + result.error + ")";
    app.log("progress: ", playModeName(round.mode), " round, place ", round.place, " of ",
            round.players, ": coins ", recorded.before.coins, " -> ", after.coins, ", xp ",
            recorded.before.xp, " -> ", after.xp, ", level ", after.xpLevel, outcome);
    return recorded;
}

std::optional<std::int32_t> ProgressStore::takeLevelToShow(App& app) {
    const std::int32_t level = progress::levelForXp(PreferenceManager::playerXP(app));
    const std::int32_t shown = PreferenceManager::levelShown(app);
    if (shown > 0 && level <= shown) {
        return std::nullopt;
    }
    PreferenceManager::setLevelShown(app, level);
    if (shown <= 0) {
        return std::nullopt;
    }
    return level;
}

}  // namespace kaz
