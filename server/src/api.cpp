/*
 * Answers the HTTP API for accounts, sessions, versioned saved games, achievements and account
 * transfers, turning requests into Storage calls and JSON replies. A client creates an account,
 * trades its secret for a token, and sends that token with later calls, where authorize turns it
 * into the account id. mount binds the routes to Impl methods through a wrapper, so a method stops
 * early by throwing Fail and the wrapper writes the error. Both saving and restoring end in
 * commit, which names the version the client started from and answers 409 when that is out of
 * date. Tokens and transfer codes reach storage as lookup hashes, secrets and passwords as
 * password hashes.
 */
#include "api.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <iostream>
#include <mutex>
#include <regex>

#include "crypto.h"
#include "site.h"

namespace chibiserver {

using json = nlohmann::json;

// Wall-clock time, because these values are stored, compared as expiry times and sent to clients;
// a steady clock has no epoch that others share.
int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Base64 turns each started group of 3 bytes into 4 characters, so a limit of 10 bytes needs (10 +
// 2) / 3 * 4 = 16. The extra 64 KiB is room for the other fields and the JSON around them.
size_t maxBodyBytes(const ApiConfig& config) { return (config.maxDataBytes + 2) / 3 * 4 + 64 * 1024; }

namespace {

constexpr int kMaxDepth = 16;
// This and the password limits count bytes, as std::string does, so a character outside ASCII
// counts more than once.
constexpr size_t kMaxDescription = 1024;
constexpr size_t kMinPassword = 6, kMaxPassword = 256;
constexpr size_t kCodeLength = 10;
constexpr int kCodeMaxFailures = 5;

// An answer that ends the request early with a status and an error text.
struct Fail {
    int status;
    std::string message;
    // Goes out as the Retry-After header; 0 sends no header.
    int retryAfter = 0;
};

void sendJson(httplib::Response& res, int status, const json& body) {
    res.status = status;
    // Replies can carry tokens, secrets and whole saves, so no cache may keep them.
    res.set_header("Cache-Control", "no-store");
    res.set_content(body.dump(), "application/json");
}

void sendError(httplib::Response& res, const Fail& f) {
    if (f.retryAfter > 0) res.set_header("Retry-After", std::to_string(f.retryAfter));
    sendJson(res, f.status, json{{"error", f.message}});
}

// Depth of the deepest array or object, counted without parsing, so a
// hostile body of a million brackets costs one pass and no recursion.
int nestingDepth(const std::string& s) {
    // Brackets inside strings do not count: {"a":[1]} gives 2 and {"a":"[["} gives 1. Unbalanced
    // closers can take depth below zero, which does no harm here because the parser rejects such a
    // body afterwards.
    int depth = 0, deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (inString) {
            // Skips the escaped character, so \" does not end the string.
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            deepest = std::max(deepest, ++depth);
            // Stops at the first level past the limit, so the result is the true depth up to 16,
            // or 17 for anything deeper.
            if (deepest > kMaxDepth) return deepest;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return deepest;
}

json parseBody(const httplib::Request& req) {
    // Must come before json::parse, so that the parser never sees a body past the depth limit.
    if (nestingDepth(req.body) > kMaxDepth) throw Fail{400, "body nested too deeply"};
    // With exceptions turned off, a syntax error gives a discarded value and so a 400; a thrown
    // parse error would end as a 500 in wrap.
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) throw Fail{400, "body is not a JSON object"};
    return body;
}

std::string stringField(const json& body, const char* key, size_t maxLength) {
    auto it = body.find(key);
    if (it == body.end() || !it->is_string()) throw Fail{400, std::string("\"") + key + "\" must be a string"};
    // A reference, so an over-long string is refused before it is copied.
    const auto& s = it->get_ref<const std::string&>();
    if (s.size() > maxLength) throw Fail{400, std::string("\"") + key + "\" is too long"};
    return s;
}

// The route pattern lets through anything but a slash, so this is where a name is narrowed down.
// The cast matters because isalnum is undefined for negative char values.
bool validName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
    return true;
}

// If-Match: the version the client read, as an entity tag ("7") or bare;
// missing means it read none (the saved game should not exist yet).
int64_t expectedVersion(const httplib::Request& req) {
    if (!req.has_header("If-Match")) return 0;
    std::string v = req.get_header_value("If-Match");
    // Strips the quotes, so "7" becomes 7. A weak tag such as W/"7" keeps its letters and is
    // refused by the digit check.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    // 18 digits always fit in an int64_t, so stoll below cannot overflow.
    if (v.empty() || v.size() > 18) throw Fail{400, "If-Match must be a version"};
    for (char c : v)
        if (c < '0' || c > '9') throw Fail{400, "If-Match must be a version"};
    return std::stoll(v);
}

// Reads and conflicts include the data; the reply to a successful commit leaves it out, as the
// client has just sent it.
json gameJson(const SavedGame& g, bool withData) {
    json j{{"description", g.description}, {"playedTimeMs", g.playedTimeMs}, {"modified", g.modified},
           {"version", g.version}};
    if (withData) j["data"] = base64Encode(g.data);
    return j;
}

json achievementJson(const Achievement& a) {
    // unlocked is derived from unlockedAt, so the two cannot disagree. A locked achievement
    // carries unlockedAt as null rather than lacking the key.
    json j{{"id", a.id}, {"progress", a.progress}, {"unlocked", a.unlockedAt.has_value()}};
    j["unlockedAt"] = a.unlockedAt ? json(*a.unlockedAt) : json(nullptr);
    return j;
}

}  // namespace

// State shared by all handlers. httplib runs them on several threads at once, so anything added
// here that changes must stand concurrent use.
struct Api::Impl {
    // Held by reference: the storage must outlive this object and the handlers that keep it alive.
    Storage& storage;
    ApiConfig config;
    // perAddress covers sign-up, sign-in and redeem, which come without a token. perAccount covers
    // failed sign-ins and new transfer codes, and requests covers calls that passed authorize.
    RateLimiter perAddress, perAccount, requests;
    // Verified against when the account or code is unknown, so the answer
    // takes as long as for a wrong secret and does not tell which exist.
    std::once_flag decoyOnce;
    std::string decoy;
    const std::string& decoyHash() {
        // Made on first use and then shared; call_once keeps two threads from building it
        // together. The random token is thrown away, so nobody holds a secret that matches it.
        std::call_once(decoyOnce, [this] { decoy = passwordHash(randomToken(32)); });
        return decoy;
    }

    // config is declared before the limiters and so is set first; they must read the member,
    // because c has been moved from. The floors matter for low rates: 20 requests a minute gives
    // 20 / 4 = 5, raised to 10, while 120 gives 30.
    Impl(Storage& s, ApiConfig c)
        : storage(s),
          config(std::move(c)),
          perAddress(config.addressPerMinute, std::max(5.0, config.addressPerMinute)),
          perAccount(config.accountPerMinute, std::max(3.0, config.accountPerMinute)),
          requests(config.requestsPerMinute, std::max(10.0, config.requestsPerMinute / 4)) {}

    // Called ahead of the password hashing in sign-up, sign-in and redeem, so a refused attempt
    // does not cost that work.
    void limitAddress(const httplib::Request& req) {
        const std::string key = req.remote_addr;
        if (!perAddress.take(key)) throw Fail{429, "too many attempts; try again later", perAddress.retryAfter(key)};
    }

    // The account of the request's Bearer token.
    std::string authorize(const httplib::Request& req) {
        const std::string h = req.get_header_value("Authorization");
        // "Bearer " is 7 characters, so a header of that length or less holds no token.
        if (h.size() <= 7 || h.compare(0, 7, "Bearer ") != 0) throw Fail{401, "sign in first"};
        auto account = storage.sessionAccount(lookupHash(std::string_view(h).substr(7)), nowMs());
        if (!account) throw Fail{401, "session expired or unknown; sign in again"};
        // Counted by account, not by token, so opening more sessions does not raise the allowance.
        if (!requests.take(*account)) throw Fail{429, "too many requests", requests.retryAfter(*account)};
        return *account;
    }

    std::string name(const httplib::Request& req) {
        std::string n = req.matches[1];
        if (!validName(n)) throw Fail{400, "saved-game names are 1 to 64 letters, digits, _ or -"};
        return n;
    }

    // ---- accounts and sessions ----

    void createAccount(const httplib::Request& req, httplib::Response& res) {
        limitAddress(req);
        const std::string account = randomToken(16);
        const std::string credential = randomToken(9);
        // The part before the dot names the credential, so checkSecret can find its one hash
        // without trying others. The hash covers the whole string, and the plain secret leaves the
        // server only in this reply.
        const std::string secret = credential + "." + randomToken(32);
        storage.createAccount(account, credential, passwordHash(secret), nowMs());
        sendJson(res, 201, json{{"account", account}, {"secret", secret}});
    }

    void signIn(const httplib::Request& req, httplib::Response& res) {
        json body = parseBody(req);
        const std::string account = stringField(body, "account", 64);
        const std::string secret = stringField(body, "secret", 128);
        // Comes after the body checks, so a malformed request does not use up the address's
        // attempts.
        limitAddress(req);
        if (!perAccount.available(account))
            throw Fail{429, "too many failed sign-ins; try again later", perAccount.retryAfter(account)};
        if (!checkSecret(account, secret)) {
            // Charged only when the secret is wrong; the check above refuses further tries before
            // any hash is verified.
            perAccount.charge(account);
            throw Fail{401, "unknown account or wrong secret"};
        }
        const std::string token = randomToken(32);
        // The lifetime is in seconds and the clock in milliseconds: 3600 becomes 3600000.
        storage.createSession(lookupHash(token), account, nowMs() + config.tokenTtlSeconds * 1000);
        sendJson(res, 200, json{{"token", token}, {"expiresIn", config.tokenTtlSeconds}});
    }

    bool checkSecret(const std::string& account, const std::string& secret) {
        auto dot = secret.find('.');
        std::optional<std::string> hash;
        // Without a dot, or with nothing before it, there is no credential to look up and hash
        // stays empty.
        if (dot != std::string::npos && dot > 0) hash = storage.credential(account, secret.substr(0, dot));
        // Runs whether or not a hash was found. Returning early on a missing one would make
        // unknown accounts answer faster.
        bool ok = passwordVerify(hash ? *hash : decoyHash(), secret);
        // Needs hash as well, so a match against the decoy could never count as a sign-in.
        return hash && ok;
    }

    // ---- saved games ----

    void getGame(const httplib::Request& req, httplib::Response& res) {
        const std::string account = authorize(req);
        auto g = storage.savedGame(account, name(req));
        if (!g) throw Fail{404, "no such saved game"};
        // The client sends this value back as If-Match on its next commit.
        res.set_header("ETag", "\"" + std::to_string(g->version) + "\"");
        sendJson(res, 200, gameJson(*g, true));
    }

    void putGame(const httplib::Request& req, httplib::Response& res) {
        const std::string account = authorize(req);
        const std::string n = name(req);
        // Token, name and version are checked before the body is parsed, so a bad header costs no
        // JSON or base64 work.
        const int64_t expected = expectedVersion(req);
        json body = parseBody(req);
        SavedGame g;
        // Decoded straight from the parsed body: a 16 MiB save is not copied
        // more than it must be.
        auto field = body.find("data");
        if (field == body.end() || !field->is_string()) throw Fail{400, "\"data\" must be a string"};
        auto data = base64Decode(field->get_ref<const std::string&>());
        if (!data) throw Fail{400, "\"data\" must be base64"};
        // Still needed behind maxBodyBytes: its spare 64 KiB lets a body through whose data
        // decodes to slightly more than the limit.
        if (data->size() > config.maxDataBytes) throw Fail{413, "saved-game data is over the size limit"};
        g.data = std::move(*data);
        // May be left out, but if present it must be a string; null is refused.
        if (body.contains("description")) g.description = stringField(body, "description", kMaxDescription);
        auto played = body.find("playedTimeMs");
        // 60000.0 is refused, as JSON numbers with a fraction part are not integers here. A value
        // too large for int64_t turns negative in the conversion and fails the same test.
        if (played == body.end() || !played->is_number_integer() || played->get<int64_t>() < 0)
            throw Fail{400, "\"playedTimeMs\" must be a whole number of milliseconds, 0 or more"};
        g.playedTimeMs = played->get<int64_t>();
        // The server's clock, not the device's, orders the versions.
        g.modified = nowMs();
        commit(res, account, n, expected, g);
    }

    void commit(httplib::Response& res, const std::string& account, const std::string& n, int64_t expected,
                const SavedGame& g) {
        // Storage compares expected with the stored version and reports a conflict on a mismatch.
        // If two devices both read version 7, the first commit goes in, and the second, still
        // naming 7, gets 409.
        CommitResult r = storage.commit(account, n, expected, g, config.keepVersions);
        if (r.status == CommitStatus::Conflict) {
            // Sends the current copy with its data, so the client can settle the conflict without
            // another request. Version 0 means that no saved game exists under this name.
            json j = r.current.version > 0 ? gameJson(r.current, true) : json{{"version", 0}};
            j["error"] = "the saved game changed since it was read";
            if (r.current.version > 0) res.set_header("ETag", "\"" + std::to_string(r.current.version) + "\"");
            sendJson(res, 409, j);
            return;
        }
        res.set_header("ETag", "\"" + std::to_string(r.current.version) + "\"");
        // Version 1 is the first copy of this saved game, hence 201 Created; later ones get 200.
        sendJson(res, r.current.version == 1 ? 201 : 200, gameJson(r.current, false));
    }

    void listVersions(const httplib::Request& req, httplib::Response& res) {
        const std::string account = authorize(req);
        auto list = storage.versions(account, name(req));
        // An existing game has at least one version, so an empty list is answered as an unknown
        // name.
        if (list.empty()) throw Fail{404, "no such saved game"};
        json out = json::array();
        for (const auto& v : list)
            out.push_back({{"version", v.version}, {"description", v.description},
                           {"playedTimeMs", v.playedTimeMs}, {"modified", v.modified}, {"size", v.size}});
        sendJson(res, 200, json{{"versions", out}});
    }

    // The route lets only digits through, so length is all that can go wrong. Up to 18 digits fit
    // in an int64_t, and a longer number is answered as a version that does not exist.
    int64_t versionArg(const httplib::Request& req) {
        const std::string v = req.matches[2];
        if (v.empty() || v.size() > 18) throw Fail{404, "no such version"};
        return std::stoll(v);
    }

    void getVersion(const httplib::Request& req, httplib::Response& res) {
        const std::string account = authorize(req);
        auto g = storage.savedGameVersion(account, name(req), versionArg(req));
        if (!g) throw Fail{404, "no such version"};
        sendJson(res, 200, gameJson(*g, true));
    }

    // A restore is a new commit of the old copy, so the copy it replaces
    // stays in the list too.
    void restoreVersion(const httplib::Request& req, httplib::Response& res) {
        const std::string account = authorize(req);
        const std::string n = name(req);
        auto old = storage.savedGameVersion(account, n, versionArg(req));
        if (!old) throw Fail{404, "no such version"};
        // With If-Match, the restore fails if the game changed since the client looked. Without
        // it, the version read here is used, and a commit that slips in between still ends in 409.
        int64_t expected;
        if (req.has_header("If-Match")) {
            expected = expectedVersion(req);
        } else {
            auto head = storage.savedGame(account, n);
            expected = head ? head->version : 0;
        }
        // Dates the restored copy now; its data, description and played time stay those of the old
        // version.
        old->modified = nowMs();
        commit(res, account, n, expected, *old);
    }

    // ---- achievements ----

    bool knownAchievement(const std::string& id) const {
        // Keeps clients from storing progress under ids that are not in the configuration.
        return std::find(config.achievementIds.begin(), config.achievementIds.end(), id) !=
               config.achievementIds.end();
    }

    void listAchievements(const httplib::Request& req, httplib::Response& res) {
        const std::string account = authorize(req);
        auto stored = storage.achievements(account);
        json out = json::array();
        // Walks the configured ids rather than the stored rows, so the reply keeps the configured
        // order, shows untouched achievements at progress 0 and leaves out stored ids that are no
        // longer configured.
        for (const auto& id : config.achievementIds) {
            Achievement a{id, 0, std::nullopt};
            for (const auto& s : stored)
                if (s.id == id) a = s;
            out.push_back(achievementJson(a));
        }
        sendJson(res, 200, json{{"achievements", out}});
    }

    void reportAchievement(const httplib::Request& req, httplib::Response& res) {
        const std::string account = authorize(req);
        const std::string id = req.matches[1];
        if (!knownAchievement(id)) throw Fail{404, "no such achievement"};
        json body = parseBody(req);
        auto p = body.find("progress");
        // The type test has to come first: get<double> throws on a non-number, which would turn a
        // client mistake into a 500.
        if (p == body.end() || !p->is_number() || !std::isfinite(p->get<double>()) || p->get<double>() < 0 ||
            p->get<double>() > 100)
            throw Fail{400, "\"progress\" must be a number from 0 to 100"};
        // The reply is built from what storage returns, not from the number in the request.
        sendJson(res, 200, achievementJson(storage.reportProgress(account, id, p->get<double>(), nowMs())));
    }

    // ---- moving an account to another device ----

    void createTransfer(const httplib::Request& req, httplib::Response& res) {
        const std::string account = authorize(req);
        json body = parseBody(req);
        const std::string password = stringField(body, "password", kMaxPassword);
        if (password.size() < kMinPassword) throw Fail{400, "the password needs at least 6 characters"};
        // The prefix keeps this count apart from failed sign-ins, which use the bare account id in
        // the same limiter.
        if (!perAccount.take("transfer:" + account))
            throw Fail{429, "too many transfer codes; try again later", perAccount.retryAfter("transfer:" + account)};
        const std::string code = randomCode(kCodeLength);
        // The code is stored as a lookup hash because redeem has to find the row by it; the
        // password is only ever verified, so it gets the password hash.
        storage.createTransfer(lookupHash(code), account, passwordHash(password),
                               nowMs() + config.transferTtlSeconds * 1000);
        sendJson(res, 201, json{{"code", code}, {"expiresIn", config.transferTtlSeconds}});
    }

    void redeem(const httplib::Request& req, httplib::Response& res) {
        json body = parseBody(req);
        // Normalized before hashing, since the lookup works only if the typed code gives exactly
        // the hash stored at creation.
        const std::string code = normalizeCode(stringField(body, "code", 64));
        const std::string password = stringField(body, "password", kMaxPassword);
        limitAddress(req);
        const std::string codeHash = lookupHash(code);
        auto t = storage.transfer(codeHash, nowMs());
        // As in checkSecret, verification runs even for an unknown code, so the time taken does
        // not tell whether the code exists.
        bool ok = passwordVerify(t ? t->passwordHash : decoyHash(), password);
        if (!t || !ok) {
            // Counts wrong passwords against a code that exists, with 5 as the limit handed to
            // storage; an unknown code has no row to count on.
            if (t) storage.transferFailed(codeHash, kCodeMaxFailures);
            throw Fail{401, "unknown or expired code, or wrong password"};
        }
        // Two requests may both get this far with one code. The one for which this returns false
        // gets the same 401 and adds no credential, so the consume must come before addCredential.
        if (!storage.consumeTransfer(codeHash, nowMs())) throw Fail{401, "unknown or expired code, or wrong password"};
        const std::string credential = randomToken(9);
        // The same form as in createAccount, so the new device signs in through checkSecret like
        // any other.
        const std::string secret = credential + "." + randomToken(32);
        storage.addCredential(t->accountId, credential, passwordHash(secret), nowMs());
        sendJson(res, 200, json{{"account", t->accountId}, {"secret", secret}});
    }
};

Api::Api(Storage& storage, ApiConfig config) : impl_(std::make_shared<Impl>(storage, std::move(config))) {}

void Api::purge() { impl_->storage.purgeExpired(nowMs()); }

void Api::mount(httplib::Server& server, const std::filesystem::path& site) {
    // Copied into the handlers, so Impl stays alive as long as the server holds them, even if the
    // Api object is gone.
    auto impl = impl_;
    // Every handler answers JSON errors the same way; a backend that cannot
    // answer is 503 and changes nothing.
    auto wrap = [impl](void (Impl::*fn)(const httplib::Request&, httplib::Response&)) {
        return [impl, fn](const httplib::Request& req, httplib::Response& res) {
            try {
                ((*impl).*fn)(req, res);
            } catch (const Fail& f) {
                // Fail does not derive from std::exception, so without this clause it would pass
                // the handlers below and never become its status.
                sendError(res, f);
            } catch (const StorageError& e) {
                // The detail goes to the log and the client gets a general text, so storage
                // messages do not leave the server.
                std::cerr << "chibicup-server: storage: " << e.what() << "\n";
                sendError(res, {503, "storage unavailable; try again"});
            } catch (const std::exception& e) {
                std::cerr << "chibicup-server: " << e.what() << "\n";
                sendError(res, {500, "internal error"});
            }
        };
    };
    // [^/]+ stops at a slash, so this route does not swallow the longer /versions paths. Names it
    // admits but validName refuses get a 400 instead of a 404.
    const std::string game = R"(/v1/savedgames/([^/]+))";
    // Needs no token. Reading the schema version makes storage answer too, so a running process
    // with a broken backend reports 503.
    server.Get("/v1/health", [impl](const httplib::Request&, httplib::Response& res) {
        try {
            sendJson(res, 200, json{{"status", "ok"}, {"schema", impl->storage.schemaVersion()}});
        } catch (const std::exception&) {
            sendError(res, {503, "storage unavailable"});
        }
    });
    server.Post("/v1/accounts", wrap(&Impl::createAccount));
    server.Post("/v1/sessions", wrap(&Impl::signIn));
    server.Get(game, wrap(&Impl::getGame));
    server.Put(game, wrap(&Impl::putGame));
    server.Get(game + "/versions", wrap(&Impl::listVersions));
    server.Get(game + R"(/versions/([0-9]+))", wrap(&Impl::getVersion));
    server.Post(game + R"(/versions/([0-9]+)/restore)", wrap(&Impl::restoreVersion));
    server.Get("/v1/achievements", wrap(&Impl::listAchievements));
    server.Post(R"(/v1/achievements/([^/]+))", wrap(&Impl::reportAchievement));
    server.Post("/v1/transfer", wrap(&Impl::createTransfer));
    server.Post("/v1/transfer/redeem", wrap(&Impl::redeem));
    // An empty path leaves the server with the API alone.
    if (!site.empty()) mountSite(server, site);

    // The library's own refusals (no route, body too large, bad request
    // line) in the API's shape.
    server.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
        // httplib also calls this for errors the handlers have already answered; their body must
        // stay as it is.
        if (!res.body.empty()) return;
        const char* msg = res.status == 413 ? "request body too large"
                          : res.status == 404 ? "not found"
                          : res.status == 400 ? "malformed request"
                                              : "request refused";
        // Unknown paths under /v1/ and all other errors get JSON. A 404 elsewhere is plain text,
        // as it is likely a browser asking for a page.
        if (req.path.rfind("/v1/", 0) == 0 || res.status != 404) {
            res.set_content(json{{"error", msg}}.dump(), "application/json");
        } else {
            res.set_content("not found\n", "text/plain; charset=utf-8");
        }
    });
}

}  // namespace chibiserver
