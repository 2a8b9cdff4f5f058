#include "platform/social/SecretStore.h"

#include <algorithm>
#include <map>

namespace kaz {

namespace {

// Overwrites a secret's bytes before its memory goes back.
void wipe(std::string& secret) {
    // Filling has to come first: after clear() the range is empty and nothing would be
    // overwritten.
    std::fill(secret.begin(), secret.end(), '\0');
    secret.clear();
}

// Entries are wiped whichever way they end: replaced, forgotten or destroyed with the store.
class MemorySecrets final : public SecretStore {
public:
    ~MemorySecrets() override {
        for (auto& [account, secret] : mSecrets) {
            wipe(secret);
        }
    }
    bool save(std::string_view account, std::string_view secret) override {
        std::string& slot = mSecrets[std::string(account)];
        // Wiped before the assignment, because a shorter secret would leave the old tail in the
        // buffer (10 bytes over 40 leave up to 30), and a longer one may free the old buffer as it
        // is. A new account just wipes an empty string.
        wipe(slot);
        slot.assign(secret);
        return true;
    }
    std::optional<std::string> load(std::string_view account) override {
        auto it = mSecrets.find(std::string(account));
        if (it == mSecrets.end()) {
            return std::nullopt;
        }
        return it->second;
    }
    void forget(std::string_view account) override {
        auto it = mSecrets.find(std::string(account));
        if (it != mSecrets.end()) {
            wipe(it->second);
            mSecrets.erase(it);
        }
    }
    std::string_view kind() const override { return "memory"; }

private:
    std::map<std::string, std::string> mSecrets;
};

}  // namespace

std::unique_ptr<SecretStore> SecretStore::memory() {
    return std::make_unique<MemorySecrets>();
}

}  // namespace kaz
