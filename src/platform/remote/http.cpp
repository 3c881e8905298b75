/*
 * Decides whether and when a failed exchange is tried again, and turns the text of a server
 * address into a checked, uniform form. RetryPause keeps no state: a transport passes the attempt
 * count, the time left and a random number, and gets a pause or nothing. ParseServerAddress yields
 * a base without a trailing slash, to which request paths are appended, or else nothing and a
 * phrase in `error` that continues a sentence naming the setting.
 */
#include "platform/remote/http.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace platform::remote {

std::optional<double> RetryPause(const HttpRequest& q, const HttpResponse& r, int attempt, double secondsLeft,
                                 double jitter) {
    bool again = false;
    if (r.status == 0 && r.final) {
        again = false;
    } else if (r.status == 0) {
        // Cut off after sending: the server may have acted on it.
        again = q.idempotent || !r.reachedServer;
    } else if (r.status == 408 || r.status == 429 || r.status == 502 || r.status == 503 || r.status == 504) {
        // Repeated even when the request is not idempotent, unlike the other 5xx below. Statuses
        // that match no branch, successes among them, are final.
        again = true;
    } else if (r.status >= 500) {
        again = q.idempotent;
    }
    // Attempts count from 1, so the twelfth is the last.
    if (!again || attempt >= 12) return std::nullopt;
    // Doubles from 0.25 s: 0.5, 1, 2, 4, then 8 from the sixth attempt on.
    double pause = std::min(8.0, 0.25 * std::pow(2.0, attempt - 1));
    // Spreads clients out by a factor of 0.75 to 1.25: the third attempt's 1 s becomes 0.75 to
    // 1.25 s.
    pause *= 0.75 + 0.5 * std::clamp(jitter, 0.0, 1.0);
    // A negative value means the server named none. It can lengthen the pause but not shorten it,
    // and counts for 60 s at most: 5 waits 5 s after a first attempt, 300 waits 60.
    if (r.retryAfter >= 0) pause = std::max(pause, std::min(r.retryAfter, 60.0));
    // A pause that uses up the remaining time would leave none for the attempt, so the failure is
    // reported now.
    if (pause >= secondsLeft) return std::nullopt;
    return pause;
}

namespace {

// Judges the text alone and resolves no name. It compares in lower case, so the caller lowers the
// host first. A name that merely begins with 127. fails on its first letter.
bool IsLoopback(const std::string& host) {
    if (host == "localhost" || host == "[::1]") return true;
    // 127.0.0.0/8, written as four numbers.
    if (host.rfind("127.", 0) != 0) return false;
    int dots = 0;
    for (char c : host) {
        if (c == '.') ++dots;
        else if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return dots == 3;
}

}  // namespace

std::optional<ServerAddress> ParseServerAddress(const std::string& url, std::string& error) {
    ServerAddress a;
    std::string rest;
    if (url.rfind("https://", 0) == 0) {
        a.https = true;
        rest = url.substr(8);
    } else if (url.rfind("http://", 0) == 0) {
        rest = url.substr(7);
    } else {
        error = "takes an address starting with https:// (or http:// on this machine)";
        return std::nullopt;
    }
    if (url.size() > 512) {
        error = "is too long";
        return std::nullopt;
    }
    for (unsigned char c : rest) {
        // No user, query, fragment, spaces or escapes: nothing that could
        // send the game's secrets somewhere the address does not show.
        if (c <= 0x20 || c >= 0x7f || c == '@' || c == '?' || c == '#' || c == '%' || c == '\\') {
            error = "has a character an address of the server may not hold";
            return std::nullopt;
        }
    }
    size_t slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    std::string path = slash == std::string::npos ? "" : rest.substr(slash);
    while (!path.empty() && path.back() == '/') path.pop_back();
    // Trailing slashes are already gone, so /a/../ arrives as /a/.. and is caught by the check of
    // the ending. Escaped dots cannot get this far, as % is refused above.
    if (path.find("/../") != std::string::npos || path.find("/./") != std::string::npos ||
        (path.size() >= 3 && path.compare(path.size() - 3, 3, "/..") == 0)) {
        error = "has a path that climbs";
        return std::nullopt;
    }
    std::string host = authority, port;
    // An IPv6 host has colons of its own, so the port is looked for after the bracket: [::1]:8443
    // gives host [::1] and port 8443.
    if (!authority.empty() && authority[0] == '[') {
        size_t close = authority.find(']');
        if (close == std::string::npos) {
            error = "has an unclosed [";
            return std::nullopt;
        }
        host = authority.substr(0, close + 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') {
                error = "has something after the ]";
                return std::nullopt;
            }
            port = authority.substr(close + 2);
        }
    } else if (size_t colon = authority.find(':'); colon != std::string::npos) {
        // Splits at the first colon; a second one ends up in the port and fails the digit check.
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (host.empty()) {
        error = "has no host";
        return std::nullopt;
    }
    if (authority.find(':') != std::string::npos && authority[0] != '[' && port.empty()) {
        error = "has an empty port";
        return std::nullopt;
    }
    if (!port.empty()) {
        // The order matters: at most five characters, and digits only, so std::stoi can neither
        // throw nor overflow.
        if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); }) ||
            std::stoi(port) < 1 || std::stoi(port) > 65535) {
            error = "has a port that is not 1 to 65535";
            return std::nullopt;
        }
    }
    // Must come before IsLoopback, so that LOCALHOST is recognised.
    for (char& c : host) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (!a.https && !IsLoopback(host)) {
        error = "must use https:// unless the server is on this machine";
        return std::nullopt;
    }
    a.host = host;
    // Rebuilt from the checked parts: after the scheme, Host:8443/Api/ becomes host:8443/Api, the
    // path keeping its case.
    a.base = std::string(a.https ? "https://" : "http://") + host + (port.empty() ? "" : ":" + port) + path;
    return a;
}

}  // namespace platform::remote
