// Where the login keeps its access token between runs: the desktop's secret store (the
// Secret Service over D-Bus, through libsecret: GNOME Keyring, KWallet) when one answers,
// else only this process's memory, so that the player logs in again next run. Nothing
// here writes a secret to a file of its own or to the log.
//
// The desktop store is tried only inside a desktop session (a session bus is named in the
// environment), so that a machine without one never starts a bus or a keyring for it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kaz {

class SecretStore {
public:
    virtual ~SecretStore() = default;

    // Keeps the secret under the account's name, replacing one kept before.
    virtual bool save(std::string_view account, std::string_view secret) = 0;
    [[nodiscard]] virtual std::optional<std::string> load(std::string_view account) = 0;
    virtual void forget(std::string_view account) = 0;
    // "desktop keyring" or "memory", for the log.
    [[nodiscard]] virtual std::string_view kind() const = 0;

    [[nodiscard]] static std::unique_ptr<SecretStore> memory();
    // The desktop's store, or null with the reason when none answers.
    [[nodiscard]] static std::unique_ptr<SecretStore> desktop(std::string& why);
};

}  // namespace kaz
