// The tab has no keyring the game may use: the browser's storage would keep a token in the
// clear for every script of the page's origin to read. The login's token therefore lives
// in the tab's memory only, and a reload or a closed tab asks for a login again.
#include <memory>
#include <string>

#include "platform/social/SecretStore.h"

namespace kaz {

std::unique_ptr<SecretStore> SecretStore::desktop(std::string& why) {
    why = "the browser keeps no secrets for the game; the login lasts as long as the tab";
    return nullptr;
}

}  // namespace kaz
