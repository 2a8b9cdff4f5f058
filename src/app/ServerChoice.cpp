#include "ServerChoice.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>

namespace kaz {

namespace {

// The cast matters: isalnum is undefined for negative values, which a plain char holds for bytes
// above 0x7F.
bool isNameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.';
}

// The dot admits forms that end in an IPv4 address, such as ::ffff:10.0.0.1.
bool isIpv6Character(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0 || c == ':' || c == '.';
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

// Five digits at most keep the sum at 99999 or below, so it cannot overflow before the range
// check. Leading zeros pass ("07350" gives 7350); signs, spaces and port 0 do not.
std::optional<std::uint16_t> parsePort(std::string_view text) {
    if (text.empty() || text.size() > 5) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (value == 0 || value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

std::string withBrackets(const std::string& host) {
    return host.find(':') == std::string::npos ? host : std::string("[").append(host).append("]");
}

}  // namespace

std::string ServerAddress::hostPort() const {
    std::string text = withBrackets(host);
    text += ':';
    text += std::to_string(port);
    return text;
}

std::string ServerAddress::url() const {
    std::string text = tls ? "wss://" : "ws://";
    text += hostPort();
    text += path;
    return text;
}

std::string ServerAddress::pageUrl() const {
    return (tls ? "https://" : "http://") + hostPort() + "/";
}

std::optional<std::string> networkAddress() {
    ifaddrs* all = nullptr;
    if (getifaddrs(&all) != 0) {
        return std::nullopt;
    }
    std::optional<std::string> found;
    for (const ifaddrs* at = all; at != nullptr && !found; at = at->ifa_next) {
        if (at->ifa_addr == nullptr || at->ifa_addr->sa_family != AF_INET ||
            (at->ifa_flags & IFF_UP) == 0U || (at->ifa_flags & IFF_LOOPBACK) != 0U) {
            continue;
        }
        char text[INET_ADDRSTRLEN] = {};
        const auto* ip = reinterpret_cast<const sockaddr_in*>(at->ifa_addr);
        if (inet_ntop(AF_INET, &ip->sin_addr, text, sizeof text) != nullptr) {
            found = std::string(text);
        }
    }
    freeifaddrs(all);
    return found;
}

std::optional<ServerAddress> parseServerUrl(std::string_view text) {
    ServerAddress address;
    if (startsWithNoCase(text, "ws://")) {
        text.remove_prefix(5);
    } else if (startsWithNoCase(text, "wss://")) {
        address.tls = true;
        text.remove_prefix(6);
    } else {
        return std::nullopt;
    }
    const std::size_t slash = text.find('/');
    // Without a slash the count is npos, so the authority is all that remains and the path keeps
    // its default "/".
    std::string_view authority = text.substr(0, slash);
    if (slash != std::string_view::npos) {
        const std::string_view path = text.substr(slash);
        // Printable characters only: no spaces, no control characters.
        if (!std::all_of(path.begin(), path.end(), [](char c) { return c > ' ' && c < 0x7F; })) {
            return std::nullopt;
        }
        address.path = std::string(path);
    }
    std::string_view host;
    std::string_view port;
    // For "[::1]:7350" the bracket closes at index 4, so the host is the three characters from
    // index 1 and the port starts at index 6. The check that a colon follows the bracket also
    // keeps that second substr within the text.
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos || close + 1 >= authority.size() ||
            authority[close + 1] != ':') {
            return std::nullopt;
        }
        host = authority.substr(1, close - 1);
        port = authority.substr(close + 2);
        if (host.empty() || !std::all_of(host.begin(), host.end(), isIpv6Character)) {
            return std::nullopt;
        }
    } else {
        // An IPv6 address without brackets is split at its last colon too, but the colons left in
        // the host then fail isNameCharacter. The same test turns away a user part, because of its
        // '@'.
        const std::size_t colon = authority.rfind(':');
        if (colon == std::string_view::npos) {
            return std::nullopt;
        }
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
        if (host.empty() || !std::all_of(host.begin(), host.end(), isNameCharacter)) {
            return std::nullopt;
        }
    }
    const std::optional<std::uint16_t> number = parsePort(port);
    if (!number) {
        return std::nullopt;
    }
    address.host = std::string(host);
    address.port = *number;
    return address;
}

// A given --server outranks the stored setting. `store` is set only on the paths that accept a
// --server value, so a refused flag or a plain start leaves the setting untouched.
ServerChoice chooseServer(const ServerFlags& flags, const std::string& stored) {
    ServerChoice choice;
    const bool builtInAsked = flags.host || flags.port.has_value();
    if (flags.server) {
        const std::string& given = *flags.server;
        if (given.empty() || given == ServerChoice::DEFAULT_WORD) {
            // An empty string, not an absent one: the caller writes it over a remote address
            // stored earlier. `builtIn` stays true, so --host and --port may go along with
            // "default".
            choice.store = std::string();
        } else if (const auto address = parseServerUrl(given)) {
            if (builtInAsked) {
                choice.error = std::string(
                                   "--host and --port are for the built-in server; they do not "
                                   "go with --server ")
                                   .append(given);
                return choice;
            }
            choice.builtIn = false;
            choice.remote = *address;
            // The rebuilt address is stored, not the text as typed, so the next start reads a form
            // that parses again.
            choice.store = address->url();
        } else {
            choice.error = std::string("--server wants ws://HOST:PORT/ or wss://HOST:PORT/, not \"")
                               .append(given)
                               .append("\" (--server default goes back to the built-in server)");
            return choice;
        }
    } else if (!stored.empty() && stored != ServerChoice::DEFAULT_WORD && !builtInAsked) {
        // --host or --port set a stored server aside for this run.
        if (const auto address = parseServerUrl(stored)) {
            choice.builtIn = false;
            choice.remote = *address;
        } else {
            // A stored text that does not parse stops the start instead of quietly falling back to
            // the built-in server. With --host or --port this branch is not reached, and the text
            // is not looked at.
            choice.error = std::string("the stored server \"")
                               .append(stored)
                               .append(
                                   "\" is not a ws:// or wss:// address; start with --server "
                                   "default for the built-in server or --server ws://HOST:PORT/");
            return choice;
        }
    }
    if (choice.builtIn) {
        choice.listenHost =
            std::string(flags.host ? ServerChoice::ALL_INTERFACES : ServerChoice::LOOPBACK);
        // A given --port 0 survives here, because value_or falls back only when the flag is
        // absent.
        choice.port = flags.port.value_or(ServerChoice::DEFAULT_PORT);
    }
    return choice;
}

}  // namespace kaz
