/*
 * Carries sign-in, saved games, achievements and account moves to the game server over HTTP. A
 * public call first checks its own refusals, then goes through Call, which puts a session token on
 * the request, and Send, which hands it to the transport; what comes back is judged by status and
 * JSON body and reaches the game through Answer, posted on the engine. EnsureSession supplies the
 * token, loading the account keys from Account.json or asking for a new account. Start has to
 * succeed before requests can leave, and Activate has to come before Authenticate. Two counters
 * guard late answers: generation_ drops callbacks after a reset, and accountGeneration_ refuses
 * saved games opened before a move to another account.
 */
#include "platform/remote/remote_services.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

#include "platform/clock.h"
#include "platform/engine.h"
#include "platform/events.h"
#include "platform/files.h"
#include "platform/local/overlay.h"
#include "platform/local/saved_game_store.h"

namespace platform::remote {

namespace {

using json = nlohmann::ordered_json;  // the one JSON type the game uses (platform::Json)

// What the server takes: 16 MiB of data a saved game.
constexpr size_t kMaxRemoteSavedGameBytes = 16u << 20;
constexpr size_t kMaxAccountFileBytes = 1u << 20;

// Keys and tokens are printable and short; anything else in a file or an
// answer is damage, never something to send back.
bool PlainToken(const json& v, size_t maxLen = 512) {
    // The type comes first because get_ref throws on a value that is not a string.
    if (!v.is_string()) return false;
    const std::string& s = v.get_ref<const std::string&>();
    if (s.empty() || s.size() > maxLen) return false;
    // Accepts bytes 0x21 to 0x7e: a space, a line break or a byte from 0x80 up fails, so a token
    // cannot split the Authorization header. The bytes are taken as unsigned, or those from 0x80
    // up could compare as negative numbers.
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return c > 0x20 && c < 0x7f; });
}

// Gives a null value for everything but an object (bad JSON, an array, a bare number), so callers
// need one test, is_object, before they look up a member.
json ParseObject(const std::string& text) {
    // Bounded nesting: a hostile answer must not run the parser down the stack.
    int depth = 0, deepest = 0;
    // Brackets inside strings are text and must not count: "[[[" as a string value adds no depth.
    // The escape flag keeps a \" inside a string from ending it early.
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '{' || c == '[') deepest = std::max(deepest, ++depth);
        else if (c == '}' || c == ']') --depth;
        // 32 levels pass; the bracket that opens the 33rd ends the scan before the parser has seen
        // the text.
        if (deepest > 32) return json();
    }
    // The false turns exceptions off: bad text comes back as a discarded value, which is not an
    // object either.
    json j = json::parse(text, nullptr, false);
    return j.is_object() ? j : json();
}

// One log line for a failed exchange. Status 0 has no body, so the transport's own text is used;
// otherwise 503 with {"error": "busy"} gives "HTTP 503: busy", and with a body that is not JSON
// just "HTTP 503".
std::string ErrorText(const HttpResponse& r) {
    if (r.status == 0) return r.error.empty() ? "no answer" : r.error;
    json j = ParseObject(r.body);
    std::string e = j.is_object() && j.contains("error") && j["error"].is_string() ? j["error"].get<std::string>() : "";
    // The server's text goes to logs and lastError_, so its length is bounded at 200 bytes.
    if (e.size() > 200) e.resize(200);
    return "HTTP " + std::to_string(r.status) + (e.empty() ? "" : ": " + e);
}

// Brings both forms of a version to text, so 7 and "7" both become "7" and can go into an If-Match
// header. An empty result means no usable version.
std::string VersionOf(const json& v) {
    if (v.is_number_integer()) return std::to_string(v.get<int64_t>());
    if (v.is_number_unsigned()) return std::to_string(v.get<uint64_t>());
    if (PlainToken(v, 128)) return v.get<std::string>();
    return "";
}

// A saved game as the server sends it; nothing when it does not read.
struct Copy {
    // The base64 text is kept beside the decoded bytes because PutVersion compares it with our own
    // upload and sends it back unchanged when this copy has to go on top again.
    std::string version, description, modified, dataBase64;
    int64_t playedTimeMs = 0;
    std::vector<uint8_t> data;
};
// Only the version is required. A played time or data of the wrong kind rejects the whole copy,
// since conflicts are decided on them; a description or date of the wrong kind is merely left
// empty.
std::optional<Copy> ReadCopy(const json& j) {
    if (!j.is_object()) return std::nullopt;
    Copy c;
    if (!j.contains("version") || (c.version = VersionOf(j["version"])).empty()) return std::nullopt;
    if (j.contains("playedTimeMs")) {
        // A missing played time counts as 0, but a negative or fractional one is damage.
        if (!j["playedTimeMs"].is_number_integer() || j["playedTimeMs"].get<int64_t>() < 0) return std::nullopt;
        c.playedTimeMs = j["playedTimeMs"].get<int64_t>();
    }
    if (j.contains("description") && j["description"].is_string()) c.description = j["description"].get<std::string>();
    if (j.contains("modified") && j["modified"].is_string()) c.modified = j["modified"].get<std::string>();
    if (j.contains("data")) {
        if (!j["data"].is_string()) return std::nullopt;
        c.dataBase64 = j["data"].get<std::string>();
        auto bytes = local::Base64Decode(c.dataBase64);
        // The limit is on the decoded size, the same measure CommitUpdate applies before an
        // upload.
        if (!bytes || bytes->size() > kMaxRemoteSavedGameBytes) return std::nullopt;
        c.data = std::move(*bytes);
    }
    return c;
}

// The path part of a request: saved-game names and achievement ids are
// checked before they get here, so they never need escaping.
// What went wrong, for whoever runs the game: the standard error stream,
// never an event (the sign-in result is the game's one log line). Holds no
// secret: errors name statuses and files, never keys or tokens.
void Report(const std::string& what) { std::fprintf(stderr, "chibicup: game services: %s\n", what.c_str()); }

// 1 to 100 letters, digits, underscores or hyphens. No slash, dot, percent sign or space gets
// through, so the id can be joined to a path as it is.
bool PlainId(const std::string& id) {
    return !id.empty() && id.size() <= 100 && std::all_of(id.begin(), id.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '_' || c == '-';
    });
}

}  // namespace

// ---- Account.json --------------------------------------------------------

namespace {

// The file as it stands; nothing when it is missing. A file that does not
// read is moved aside first (`problem` says so).
std::optional<json> ReadAccountFile(const std::string& path, bool moveAsideIfDamaged, std::string& problem) {
    // Missing and damaged stay apart for the callers: missing gives no value and leaves `problem`
    // alone, damaged gives an empty object and sets `problem`.
    if (!files::Exists(path)) return std::nullopt;
    auto text = files::ReadAllText(path, kMaxAccountFileBytes);
    json j = text ? ParseObject(*text) : json();
    // "servers" may be absent, but if present it must be an object, because Load and Store look
    // servers up in it by address.
    bool good = j.is_object() && (!j.contains("servers") || j["servers"].is_object());
    if (good) return j;
    problem = "Account.json does not read";
    if (moveAsideIfDamaged) {
        std::string aside = path + ".damaged";
        // Earlier damaged copies keep their names: with .damaged taken, the next becomes
        // .damaged-2, then .damaged-3.
        for (int n = 2; files::Exists(aside) && n < 1000; ++n) aside = path + ".damaged-" + std::to_string(n);
        // Only the file name goes into the message. For a path without a slash, npos + 1 wraps to
        // 0 and the whole path is the name.
        if (!files::Rename(path, aside)) problem += " and could not be moved aside";
        else problem += "; kept as " + aside.substr(aside.find_last_of('/') + 1);
    }
    return json::object();
}

}  // namespace

// Nothing found and nothing readable both return no keys; `problem` tells them apart.
// EnsureSession makes a new account in either case and reports the problem if there is one.
std::optional<AccountKeys> AccountFile::Load(const std::string& server, std::string& problem) const {
    auto j = ReadAccountFile(path_, true, problem);
    if (!j || !j->contains("servers")) return std::nullopt;
    const json& servers = (*j)["servers"];
    // Entries are keyed by the server's base address, so each server has its own account and a
    // changed address finds none.
    auto it = servers.find(server);
    if (it == servers.end() || !it->is_object()) return std::nullopt;
    const json& e = *it;
    // Presence is tested before the members are read: operator[] on a const object has no defined
    // result for a missing key.
    if (!e.contains("account") || !e.contains("secret") || !PlainToken(e["account"]) || !PlainToken(e["secret"])) {
        problem = "Account.json holds a damaged account for " + server;
        return std::nullopt;
    }
    return AccountKeys{e["account"].get<std::string>(), e["secret"].get<std::string>()};
}

// Reads the whole file, changes one server's entry and writes it all back, so accounts of other
// servers survive. `problem` must come in empty, as text left in it would pass for damage found
// here. It may be set even on success, when a damaged file was moved aside first.
bool AccountFile::Store(const std::string& server, const AccountKeys& keys, std::string& problem) const {
    auto existing = ReadAccountFile(path_, true, problem);
    json j = existing ? *existing : json::object();
    // After a successful move the path is free and a fresh file is written. If the damaged file is
    // still there, writing would destroy what it holds, so the store fails instead.
    if (existing && !problem.empty() && files::Exists(path_)) return false;  // could not move the damage aside
    if (!j.contains("servers")) j["servers"] = json::object();
    const json& servers = j["servers"];
    // Only a different account counts as replaced. The same account with a new secret simply
    // overwrites its entry.
    if (servers.contains(server) && servers[server].is_object() && servers[server].value("account", "") != keys.account) {
        // The account it replaces stays reachable.
        json old = servers[server];
        // "replaced" is one list for all servers, so each entry has to say which server it
        // belonged to.
        old["server"] = server;
        old["replaced"] = Clock::LocalDateTime();
        if (!j.contains("replaced") || !j["replaced"].is_array()) j["replaced"] = json::array();
        j["replaced"].push_back(old);
    }
    // Looked up again: a key added to an object may move its other members.
    j["servers"][server] = {{"account", keys.account}, {"secret", keys.secret}};
    // The folder may not exist yet on a first run. A path without a slash needs none.
    size_t slash = path_.find_last_of('/');
    if (slash != std::string::npos) files::Fs().MakeDirs(path_.substr(0, slash));
    WriteResult w = files::WritePrivateTextAtomic(path_, j.dump(1));
    if (!w) problem = "Account.json could not be written: " + w.error;
    return bool(w);
}

// ---- the client ------------------------------------------------------------

RemoteGameServices::RemoteGameServices() : generation_(std::make_shared<int>(0)) {}
RemoteGameServices::~RemoteGameServices() = default;

std::string RemoteGameServices::AccountPath() const {
    return settings.accountFile.empty() ? files::PersistentDataPath() + "/Account.json" : settings.accountFile;
}

// On a refused address `error` says why and no transport is made. Without a transport, Send
// answers requests itself.
bool RemoteGameServices::Start(std::string& error) {
    address_ = ParseServerAddress(settings.server, error);
    if (!address_) return false;
    transport_ = MakeTransport(*address_, settings.caFile);
    return true;
}

void RemoteGameServices::AttachTo(Engine& engine) {
    // The transport is looked up at each pump, so this may be called before Start. The pump holds
    // a plain pointer to this object, which must therefore live as long as the engine runs it.
    engine.answerPumps.push_back([this] {
        if (transport_) transport_->Pump(settings.lockstep);
    });
}

// The deadline starts here, not when the request leaves, so time spent waiting for a sign-in
// counts against it. A timeout of 2.5 s gives 2500 ms, a negative one gives 0.
HttpRequest RemoteGameServices::Request(const std::string& method, const std::string& path, std::string body) const {
    HttpRequest q;
    q.method = method;
    q.path = path;
    q.body = std::move(body);
    // A POST starts as not repeatable. Callers override this where a second one does no harm.
    q.idempotent = method == "GET" || method == "PUT";
    q.deadline = SteadyClock::now() + std::chrono::milliseconds(int64_t(std::max(0.0, settings.timeout) * 1000));
    return q;
}

void RemoteGameServices::Send(HttpRequest q, Then then) {
    if (!transport_) {
        HttpResponse r;
        // Without a transport the callback runs before Send returns, so callers must have their
        // state in order before they call.
        r.error = "no server";
        r.final = true;
        then(r);
        return;
    }
    // The weak pointer stands for the life of the current generation. Once ResetProcessState has
    // replaced generation_, or this object is gone, the callback is skipped and the `this` it
    // captured is not touched.
    std::weak_ptr<int> gen = generation_;
    transport_->Send(std::move(q), [gen, then = std::move(then)](HttpResponse r) {
        if (!gen.expired()) then(r);
    });
}

// Sends with a session token when `auth` is set, signing in first if there is none or it has run
// out. The lambdas keep copies of the request because it may have to go out twice.
void RemoteGameServices::Call(HttpRequest q, bool auth, Then then) {
    if (!auth) {
        Send(std::move(q), std::move(then));
        return;
    }
    // Reads token_ when the request is about to leave, not when the lambda is made, so the second
    // try carries the new token.
    auto withToken = [this](HttpRequest req) {
        req.headers.emplace_back("Authorization", "Bearer " + token_);
        return req;
    };
    if (token_.empty() || SteadyClock::now() >= tokenExpires_) {
        EnsureSession(q.deadline, [this, q, then, withToken](bool ok, const HttpResponse& r) {
            // A failed sign-in ends the call, and its response stands in for the answer, so its
            // status decides what the caller reports.
            if (!ok) return then(r);
            Send(withToken(q), then);
        });
        return;
    }
    // A token the server no longer knows (it restarted on another database,
    // the token ran out early): one new session, then the request again.
    Send(withToken(q), [this, q, then, withToken](const HttpResponse& r) {
        // Only the first send is watched for 401. The second hands its answer straight to `then`,
        // so a server that keeps refusing cannot cause a loop.
        if (r.status != 401) return then(r);
        token_.clear();
        EnsureSession(q.deadline, [this, q, then, withToken](bool ok, const HttpResponse& r2) {
            if (!ok) return then(r2);
            Send(withToken(q), then);
        });
    });
}

void RemoteGameServices::EnsureSession(SteadyClock::time_point deadline,
                                       std::function<void(bool, const HttpResponse&)> then) {
    // One sign-in at a time: requests that need it meanwhile wait for it.
    sessionWaiters_.push_back(std::move(then));
    // The first caller starts the sign-in and its deadline bounds it for everyone; later callers
    // only join the list, and their own deadlines are not looked at here.
    if (sessionWaiters_.size() > 1) return;
    auto finish = [this](bool ok, const HttpResponse& r) {
        // The list is emptied before the waiters run, because one of them may need a session again
        // and call EnsureSession. It must then find an empty list, or it would only queue and
        // start nothing.
        auto waiters = std::move(sessionWaiters_);
        sessionWaiters_.clear();
        for (auto& w : waiters) w(ok, r);
    };
    // Needs keys_ to be set. It runs at once when the keys are known, or after a new account has
    // been stored.
    auto openSession = [this, deadline, finish]() {
        json body = {{"account", keys_->account}, {"secret", keys_->secret}};
        HttpRequest q = Request("POST", "/v1/sessions", body.dump());
        q.deadline = deadline;
        q.idempotent = true;  // a second session does no harm
        Send(q, [this, finish](const HttpResponse& r) {
            json j = r.status == 200 || r.status == 201 ? ParseObject(r.body) : json();
            if (!j.is_object() || !j.contains("token") || !PlainToken(j["token"], 1024)) {
                lastError_ = "sign-in: " + ErrorText(r);
                HttpResponse failed = r;
                // Call passes this response on as the answer to the caller's own request. Left at
                // 200, a sign-in body would be read as a saved game or an achievement list.
                if (r.status == 200 || r.status == 201) failed.status = 502;  // an answer that does not read
                return finish(false, failed);
            }
            token_ = j["token"].get<std::string>();
            // Without "expiresIn" a token is taken to last an hour; zero, negative or infinite
            // values count as a minute.
            double life = j.contains("expiresIn") && j["expiresIn"].is_number() ? j["expiresIn"].get<double>() : 3600;
            if (!std::isfinite(life) || life <= 0) life = 60;
            // Renewed a little early, so a request never carries a token
            // that runs out on its way.
            life = std::min(life, 30.0 * 86400);
            // Nine tenths of the life, at least one second: 3600 s becomes 3240 s, and the 30-day
            // cap gives 27 days. The cap also keeps the conversion to milliseconds within range.
            tokenExpires_ = SteadyClock::now() + std::chrono::milliseconds(int64_t(std::max(1.0, life * 0.9) * 1000));
            finish(true, r);
        });
    };
    // The file is read only while no keys are in memory; after that they stay until a reset or a
    // redeemed code changes them.
    if (!keys_) {
        std::string problem;
        keys_ = AccountFile(AccountPath()).Load(address_ ? address_->base : "", problem);
        if (!problem.empty()) Report(problem);
    }
    if (keys_) {
        openSession();
        return;
    }
    // The first sign-in on this device: a new account, kept before it is used.
    HttpRequest q = Request("POST", "/v1/accounts", "{}");
    q.deadline = deadline;
    // If an answer is lost, the server may already have made the account, and a repeat could make
    // a second one.
    q.idempotent = false;
    Send(q, [this, finish, openSession](const HttpResponse& r) {
        json j = r.status == 201 || r.status == 200 ? ParseObject(r.body) : json();
        if (!j.is_object() || !j.contains("account") || !j.contains("secret") || !PlainToken(j["account"]) ||
            !PlainToken(j["secret"])) {
            lastError_ = "new account: " + ErrorText(r);
            HttpResponse failed = r;
            if (r.status == 200 || r.status == 201) failed.status = 502;
            return finish(false, failed);
        }
        AccountKeys k{j["account"].get<std::string>(), j["secret"].get<std::string>()};
        std::string problem;
        if (!AccountFile(AccountPath()).Store(address_->base, k, problem)) {
            // An account this device could not keep would be lost at the
            // next start: better not to play on it.
            lastError_ = problem;
            Report(problem);
            // Status 500 makes the waiters report a server-side failure. keys_ is still empty, so
            // the next sign-in starts again from the file.
            HttpResponse failed;
            failed.status = 500;
            return finish(false, failed);
        }
        keys_ = k;
        openSession();
    });
}

// Delivers a result to the game after the configured latency. With a latency of 5 and a timeout of
// 3, it arrives after 3 seconds as TimeoutError, whatever `status` was.
void RemoteGameServices::Answer(std::function<void(SavedGameStatus)> fn, SavedGameStatus status) {
    Engine* e = Engine::Current();
    if (!e) return;  // no main thread to answer on: the process is going away
    double delay = settings.latency;
    // Written as a negation so that a latency that is not a number also counts as too long.
    if (!(delay <= settings.timeout)) {
        delay = settings.timeout;
        status = SavedGameStatus::TimeoutError;
    }
    if (!(delay > 0)) delay = 0;
    std::weak_ptr<int> gen = generation_;
    // Even a refusal decided at once goes out through Post, with the delay kept just above zero,
    // so the game gets its answers by one path.
    e->Post([gen, status, fn = std::move(fn)] {
        if (!gen.expired()) fn(status);
    }, std::max(float(delay), 1e-5f));
}

// Sorts an HTTP status into what the game understands. Statuses with a meaning of their own, 404
// on open and 409 or 412 on commit, are handled by the callers first; others not listed here, such
// as 429 or 503, become InternalError.
SavedGameStatus RemoteGameServices::StatusOf(const HttpResponse& r) const {
    if (r.status == 0) return r.timedOut ? SavedGameStatus::TimeoutError : SavedGameStatus::InternalError;
    if (r.status == 401 || r.status == 403) return SavedGameStatus::AuthenticationError;
    if (r.status == 400 || r.status == 404 || r.status == 413 || r.status == 422) return SavedGameStatus::BadInputError;
    return SavedGameStatus::InternalError;
}

void RemoteGameServices::Initialize(const ClientConfiguration& config) { config_ = config; }

void RemoteGameServices::Activate() { activated_ = true; }

void RemoteGameServices::Authenticate(std::function<void(bool)> answer) {
    // signedIn_ changes only when the answer is delivered, so calls made before that are still
    // refused. A failed attempt also clears an earlier sign-in.
    auto respond = [this, answer](bool ok) {
        Answer([this, answer, ok](SavedGameStatus s) {
            bool good = ok && s == SavedGameStatus::Success;
            signedIn_ = good;
            answer(good);
        }, SavedGameStatus::Success);
    };
    // When the latency is over the timeout the answer can only be a timeout, so no request is
    // sent.
    if (!activated_ || Fails(local::ServiceFault::SignIn) || !(settings.latency <= settings.timeout)) {
        respond(false);
        return;
    }
    // This request is not sent; it only supplies a deadline worked out like the others.
    auto deadline = Request("GET", "").deadline;
    EnsureSession(deadline, [respond](bool ok, const HttpResponse& r) {
        if (!ok) Report("sign-in failed (" + ErrorText(r) + ")");
        respond(ok);
    });
}

void RemoteGameServices::OpenWithAutomaticConflictResolution(
    const std::string& name, DataSource, ConflictResolutionStrategy,
    std::function<void(SavedGameStatus, SavedGameHandle)> answer) {
    // Conflicts are met at commit time, where the server names its version;
    // the rule there is the longest played time, the one this game uses.
    auto respond = [this, name, answer](SavedGameStatus s, std::optional<OpenGame> game, Copy meta) {
        // The sign-in and the account are checked again at delivery, since either may have changed
        // while the request or the latency ran.
        Answer([this, name, answer, game = std::move(game), meta = std::move(meta)](SavedGameStatus st) mutable {
            if (st == SavedGameStatus::Success && !signedIn_) st = SavedGameStatus::AuthenticationError;
            if (st == SavedGameStatus::Success && (!game || game->account != accountGeneration_))
                st = SavedGameStatus::AuthenticationError;
            Emit("cloud", Json{{"op", "open"}, {"name", name}, {"ok", st == SavedGameStatus::Success}});
            if (st != SavedGameStatus::Success) return answer(st, nullptr);
            auto h = std::make_shared<SavedGameMetadata>();
            // The handle carries only what the game may show. The version, the bytes and the
            // account number stay in open_ under this id, where read and commit find them.
            h->id = nextHandle_++;
            h->filename = name;
            h->description = meta.description;
            h->totalTimePlayedMs = meta.playedTimeMs;
            h->isOpen = true;
            open_[h->id] = std::move(*game);
            answer(SavedGameStatus::Success, h);
        }, s);
    };
    SavedGameStatus refusal = SavedGameStatus::Success;
    // After a redeemed code, moved_ refuses further opens until ResetProcessState clears it.
    if (!signedIn_ || moved_) refusal = SavedGameStatus::AuthenticationError;
    else if (!config_.savedGamesEnabled || Fails(local::ServiceFault::Open)) refusal = SavedGameStatus::InternalError;
    else if (!local::ValidSavedGameName(name)) refusal = SavedGameStatus::BadInputError;
    // `refusal` may still be Success here, when only the latency is too long. Answer then turns it
    // into TimeoutError, so the missing game is not taken for an opened one.
    if (refusal != SavedGameStatus::Success || !(settings.latency <= settings.timeout)) {
        respond(refusal, std::nullopt, {});
        return;
    }
    // Taken before the request leaves: if a code is redeemed meanwhile, the number no longer
    // matches and the old account's game is refused.
    uint64_t account = accountGeneration_;
    Call(Request("GET", "/v1/savedgames/" + name), true, [this, name, account, respond](const HttpResponse& r) {
        // The empty version marks a game the server does not have yet; PutVersion turns it into a
        // request that may only create.
        if (r.status == 404) {  // none yet: a new, empty one
            respond(SavedGameStatus::Success, OpenGame{name, "", {}, account}, {});
            return;
        }
        std::optional<Copy> c = r.status == 200 ? ReadCopy(ParseObject(r.body)) : std::nullopt;
        if (!c) {
            lastError_ = "open " + name + ": " + (r.status == 200 ? "the answer does not read" : ErrorText(r));
            respond(r.status == 200 ? SavedGameStatus::InternalError : StatusOf(r), std::nullopt, {});
            return;
        }
        // The bytes move into the open game first. What remains of the copy is passed for its
        // description and played time.
        OpenGame g{name, c->version, std::move(c->data), account};
        respond(SavedGameStatus::Success, std::move(g), std::move(*c));
    });
}

bool RemoteGameServices::IsOpen(const SavedGameHandle& game) {
    // The flag alone is not enough: a redeemed code or a reset empties open_ while old handles
    // still say they are open.
    return game && game->isOpen && open_.count(game->id) != 0;
}

int64_t RemoteGameServices::TotalTimePlayedMs(const SavedGameHandle& game) { return game ? game->totalTimePlayedMs : 0; }

void RemoteGameServices::ReadBinaryData(SavedGameHandle game,
                                        std::function<void(SavedGameStatus, std::vector<uint8_t>)> answer) {
    // The bytes the open brought: what the handle holds when asked.
    std::optional<std::vector<uint8_t>> data;
    // Copied now, since a commit before the answer arrives would take the entry away. No value
    // means the handle was not open, while a new game holds an empty vector and reads as a success
    // with no bytes.
    if (IsOpen(game)) data = open_[game->id].data;
    SavedGameStatus s = Fails(local::ServiceFault::Read) ? SavedGameStatus::InternalError : SavedGameStatus::Success;
    Answer([this, game, data = std::move(data), answer](SavedGameStatus st) {
        if (st == SavedGameStatus::Success && !signedIn_) st = SavedGameStatus::AuthenticationError;
        if (st == SavedGameStatus::Success && !data) st = SavedGameStatus::BadInputError;
        Emit("cloud", Json{{"op", "read"}, {"name", game ? game->filename : ""}, {"ok", st == SavedGameStatus::Success}});
        if (st != SavedGameStatus::Success) return answer(st, {});
        answer(st, *data);
    }, s);
}

// Uploads one copy on condition that the server still holds the version it was based on, and
// settles conflicts by calling itself with the next round number. `then` gets the version that
// ended up on top.
void RemoteGameServices::PutVersion(const std::string& name, const std::string& ifMatch, const std::string& body,
                                    int round, std::function<void(SavedGameStatus, std::string)> then) {
    HttpRequest q = Request("PUT", "/v1/savedgames/" + name, body);
    // If-None-Match with * lets the PUT succeed only when no game exists under the name; If-Match
    // names the one version it may replace. Without either, a commit from another device would be
    // overwritten unnoticed.
    if (ifMatch.empty()) q.headers.emplace_back("If-None-Match", "*");
    else q.headers.emplace_back("If-Match", "\"" + ifMatch + "\"");
    Call(q, true, [this, name, body, round, then](const HttpResponse& r) {
        if (r.status == 200 || r.status == 201) {
            json j = ParseObject(r.body);
            std::string v = j.is_object() && j.contains("version") ? VersionOf(j["version"]) : "";
            // The new version is needed even after a success, because putting the server's copy
            // back builds on it.
            if (v.empty()) {
                lastError_ = "commit " + name + ": the answer does not read";
                return then(SavedGameStatus::InternalError, "");
            }
            return then(SavedGameStatus::Success, v);
        }
        if (r.status != 409 && r.status != 412) {
            lastError_ = "commit " + name + ": " + ErrorText(r);
            return then(StatusOf(r), "");
        }
        // Another device committed since our open. The longer-played copy
        // stays on top; the other is kept among the server's versions.
        json j = ParseObject(r.body);
        // The server's copy may sit under "current" or be the body itself.
        const json& cur = j.is_object() && j.contains("current") ? j["current"] : j;
        std::optional<Copy> theirs = ReadCopy(cur);
        json mine = ParseObject(body);
        // Rounds count from 0, so a chain in which each PUT conflicts stops at its fifth, instead
        // of going on as long as other devices keep committing.
        if (!theirs || round >= 4) {
            lastError_ = "commit " + name + ": a conflict that does not resolve";
            return then(SavedGameStatus::InternalError, "");
        }
        int64_t minePlayed = mine.value("playedTimeMs", int64_t(0));
        // If the answer to a PUT was lost and the transport repeated it, the repeat conflicts with
        // our own first upload. The same played time and the same base64 text show that nothing is
        // left to do.
        if (theirs->playedTimeMs == minePlayed && theirs->dataBase64 == mine.value("data", std::string()))
            return then(SavedGameStatus::Success, theirs->version);  // our own earlier try landed
        // A tie goes to this device: 5000 ms against 5000 ms with different data keeps ours.
        bool keepTheirs = theirs->playedTimeMs > minePlayed;
        Emit("cloud", Json{{"op", "conflict"},
                           {"name", name},
                           {"ok", true},
                           {"kept", keepTheirs ? "server" : "device"},
                           {"playedTimeMs", keepTheirs ? theirs->playedTimeMs : minePlayed}});
        // The same body again, now based on the version the server just named.
        if (!keepTheirs) return PutVersion(name, theirs->version, body, round + 1, then);
        if (!cur.contains("data")) return then(SavedGameStatus::Success, theirs->version);  // nothing to put back
        // Ours goes in as a version of its own, then theirs on top again.
        json back = {{"data", theirs->dataBase64},
                     {"description", theirs->description},
                     {"playedTimeMs", theirs->playedTimeMs}};
        // Say ours has 7000 ms and is based on version 7, while the server holds version 8 with
        // 9000 ms. Ours goes in over 8 and becomes, say, 9; then theirs goes in over 9. The commit
        // reports success although our copy is not the one on top.
        PutVersion(name, theirs->version, body, round + 1,
                   [this, name, back = back.dump(), round, then](SavedGameStatus s, std::string v) {
                       // If ours did not go in, nothing is put back: the server's copy has not
                       // been covered.
                       if (s != SavedGameStatus::Success) return then(s, "");
                       PutVersion(name, v, back, round + 1, then);
                   });
    });
}

void RemoteGameServices::CommitUpdate(SavedGameHandle game, const SavedGameMetadataUpdate& update,
                                      std::vector<uint8_t> data,
                                      std::function<void(SavedGameStatus, SavedGameHandle)> answer) {
    // A commit uses the handle up: the next one needs a new open.
    std::optional<OpenGame> opened;
    // The entry is taken out before the refusals below are checked, so a refused commit also uses
    // the handle up.
    if (IsOpen(game)) {
        opened = std::move(open_[game->id]);
        open_.erase(game->id);
        game->isOpen = false;
    }
    std::string name = game ? game->filename : "";
    auto respond = [this, game, name, update, answer](SavedGameStatus s) {
        Answer([game, name, update, answer](SavedGameStatus st) {
            SavedGameHandle result;
            if (st == SavedGameStatus::Success) {
                // The result is a new, closed handle, a copy of the old one with the committed
                // values. `game` is not null here, because a commit without an open handle was
                // refused.
                result = std::make_shared<SavedGameMetadata>(*game);
                result->description = update.description;
                result->totalTimePlayedMs = update.playedTimeMs;
                result->isOpen = false;
            }
            Emit("cloud", Json{{"op", "commit"}, {"name", name}, {"ok", st == SavedGameStatus::Success}});
            answer(st, result);
        }, s);
    };
    SavedGameStatus refusal = SavedGameStatus::Success;
    // The order decides which error is reported: not being signed in comes before bad input. Data
    // of exactly 16 MiB still passes.
    if (!signedIn_) refusal = SavedGameStatus::AuthenticationError;
    else if (!opened || update.playedTimeMs < 0 || data.size() > kMaxRemoteSavedGameBytes)
        refusal = SavedGameStatus::BadInputError;
    else if (opened->account != accountGeneration_) refusal = SavedGameStatus::AuthenticationError;
    else if (Fails(local::ServiceFault::Commit)) refusal = SavedGameStatus::InternalError;
    if (refusal != SavedGameStatus::Success || !(settings.latency <= settings.timeout)) {
        respond(refusal);
        return;
    }
    json body = {{"data", local::Base64Encode(data)}, {"description", update.description},
                 {"playedTimeMs", update.playedTimeMs}};
    // The description may hold bytes that are not valid UTF-8. The replace handler writes a
    // substitute character for them, where the default would throw.
    PutVersion(name, opened->version, body.dump(-1, ' ', false, json::error_handler_t::replace), 0,
               [respond](SavedGameStatus s, std::string) { respond(s); });
}

void RemoteGameServices::ReportProgress(const std::string& achievementId, double progress,
                                        std::function<void(bool)> answer) {
    auto respond = [this, achievementId, progress, answer](bool ok) {
        Answer([achievementId, progress, answer, ok](SavedGameStatus s) {
            bool good = ok && s == SavedGameStatus::Success;
            // The event carries the progress as the game gave it, before the clamp below.
            Emit("achievement", Json{{"id", achievementId}, {"progress", progress}, {"ok", good}});
            answer(good);
        }, SavedGameStatus::Success);
    };
    // Infinity and not-a-number are refused because JSON has no form for them. The id is checked
    // because it becomes part of the path.
    if (!signedIn_ || Fails(local::ServiceFault::Report) || !std::isfinite(progress) || !PlainId(achievementId) ||
        !(settings.latency <= settings.timeout)) {
        respond(false);
        return;
    }
    // 120 is sent as 100 and -5 as 0.
    json body = {{"progress", std::clamp(progress, 0.0, 100.0)}};
    Call(Request("POST", "/v1/achievements/" + achievementId, body.dump()), true,
         [this, respond](const HttpResponse& r) {
             // 204 counts as success too, since nothing in the body is needed.
             if (r.status != 200 && r.status != 201 && r.status != 204) lastError_ = "achievement: " + ErrorText(r);
             respond(r.status == 200 || r.status == 201 || r.status == 204);
         });
}

void RemoteGameServices::ShowAchievementsUI() {
    if (!signedIn_) return;  // the screen needs a signed-in player
    // The screen is built only once the answer is in, so the scene is looked up then: it may have
    // changed since the request.
    Call(Request("GET", "/v1/achievements"), true, [this](const HttpResponse& r) {
        Engine* e = Engine::Current();
        Scene* scene = e ? e->ActiveScene() : nullptr;
        if (!scene) return;
        // {"achievements": [{"id","progress","unlocked","unlockedAt"}...]}.
        std::map<std::string, std::pair<double, std::string>> got;
        json j = r.status == 200 ? ParseObject(r.body) : json();
        // Two shapes are read: an array of objects that each carry an "id", or one object with the
        // ids as its keys.
        const json list = j.is_object() && j.contains("achievements") ? j["achievements"] : json();
        // Takes one entry into `got`. Without a finite progress number the entry is skipped, and
        // if an id comes twice the later one counts.
        auto take = [&](const std::string& id, const json& v) {
            if (!v.is_object() || !v.contains("progress") || !v["progress"].is_number()) return;
            double p = v["progress"].get<double>();
            if (!std::isfinite(p)) return;
            // "unlockedAt": the server's time of the unlock, in ms since 1970.
            std::string unlocked;
            if (v.contains("unlockedAt") && v["unlockedAt"].is_number()) {
                double ms = v["unlockedAt"].get<double>();
                // The bounds keep the cast to time_t in range. 86400000 ms becomes 86400 s, which
                // is 1970/01/02 in UTC; the text shows the local date.
                if (std::isfinite(ms) && ms >= 0 && ms < 1e15) {
                    std::time_t t = std::time_t(ms / 1000);
                    std::tm tm{};
                    if (localtime_r(&t, &tm)) unlocked = TimeText(tm, "%Y/%m/%d");
                }
            }
            bool flag = v.contains("unlocked") && v["unlocked"].is_boolean() && v["unlocked"].get<bool>();
            // An unlock without a usable date still has to show as unlocked, whether the flag says
            // so or the progress has reached 100.
            if (unlocked.empty() && (flag || p >= 100)) unlocked = "yes";  // no date known
            got[id] = {std::clamp(p, 0.0, 100.0), unlocked};
        };
        if (list.is_array()) {
            for (auto& v : list)
                if (v.is_object() && v.contains("id") && v["id"].is_string()) take(v["id"].get<std::string>(), v);
        } else if (list.is_object()) {
            for (auto& [id, v] : list.items()) take(id, v);
        }
        std::vector<local::AchievementView> rows;
        // The rows follow the game's catalogue, so an id the server does not know shows 0 and one
        // the game does not know is left out.
        for (auto& a : catalogue) {
            auto it = got.find(a.id);
            rows.push_back({a.name, a.description, it == got.end() ? 0 : it->second.first,
                            it == got.end() ? "" : it->second.second});
        }
        // Removes a screen left from an earlier request, so two answers do not stack two overlays.
        CloseAchievementsUI();
        e->operations.Add(kCloseOperation, [this] { CloseAchievementsUI(); });
        // A failed request still opens the screen. Its rows all show 0, so this line has to say
        // that progress is not shown.
        std::string who = r.status == 200 ? "Your progress on the game server"
                                          : "The game server cannot be reached: progress not shown";
        local::ShowAchievementsScreen(*scene, kAchievementsOverlay, kCloseOperation, who, rows);
    });
}

// Does nothing when no overlay is found, so it may be called whether or not the screen is up.
void RemoteGameServices::CloseAchievementsUI() {
    Object* o = FindOverlay(kAchievementsOverlay);
    if (!o) return;
    // Hidden first, so it is out of sight at whatever point Destroy removes it.
    o->SetActive(false);
    if (Scene* s = o->GetScene()) s->Destroy(o);
}

namespace {

// Text for the player, not for the log. `what` is the caller's wording for a refusal, because the
// same 401 or 404 means something else when asking for a code than when redeeming one.
std::string PlayerError(const HttpResponse& r, const char* what) {
    if (r.status == 0) return r.final ? "The game server's identity cannot be verified." : "The game server cannot be reached. Try again later.";
    if (r.status == 429) return "Too many tries. Wait a while, then try again.";
    if (r.status == 401 || r.status == 403 || r.status == 404 || r.status == 410)
        return std::string(what);
    if (r.status == 400) {
        json j = ParseObject(r.body);
        if (j.is_object() && j.contains("error") && j["error"].is_string()) {
            std::string e = j["error"].get<std::string>();
            // For status 400 the server's own words are shown if they are 1 to 120 bytes long;
            // otherwise a general sentence takes their place.
            if (e.size() <= 120 && !e.empty()) return e;
        }
        return "The server refused it.";
    }
    return "The game server had a problem. Try again later.";
}

}  // namespace

void RemoteGameServices::RequestTransferCode(const std::string& password, std::function<void(TransferCode)> answer) {
    auto respond = [this, answer](TransferCode t) {
        Answer([answer, t](SavedGameStatus) {
            Json ev{{"op", "transfer"}, {"ok", t.ok}};
            if (t.ok) {
                ev["code"] = t.code;
                ev["expiresIn"] = t.expiresIn;
            } else {
                ev["error"] = t.error;
            }
            Emit("account", ev);
            answer(t);
        }, SavedGameStatus::Success);
    };
    if (!signedIn_) {
        respond({false, "", 0, "Not signed in to the game server."});
        return;
    }
    // The limit counts bytes, so a password with characters outside ASCII reaches it with fewer
    // than 256 characters.
    if (password.empty() || password.size() > 256) {
        respond({false, "", 0, "Choose a password (at most 256 characters)."});
        return;
    }
    HttpRequest q = Request("POST", "/v1/transfer", json{{"password", password}}.dump());
    q.idempotent = false;
    Call(q, true, [this, respond](const HttpResponse& r) {
        json j = r.status == 200 || r.status == 201 ? ParseObject(r.body) : json();
        if (!j.is_object() || !j.contains("code") || !PlainToken(j["code"], 64)) {
            lastError_ = "transfer: " + ErrorText(r);
            // A 200 whose body has no usable code also lands here and gives the general
            // server-problem text.
            return respond({false, "", 0, PlayerError(r, "Not signed in to the game server.")});
        }
        // Without a whole number in "expiresIn" the code is still handed out, with a life of 0.
        int64_t life = j.contains("expiresIn") && j["expiresIn"].is_number_integer() ? j["expiresIn"].get<int64_t>() : 0;
        respond({true, j["code"].get<std::string>(), life, ""});
    });
}

void RemoteGameServices::RedeemTransferCode(const std::string& code, const std::string& password,
                                            std::function<void(bool, std::string)> answer) {
    auto respond = [this, answer](bool ok, std::string error) {
        Answer([answer, ok, error](SavedGameStatus) {
            Json ev{{"op", "redeem"}, {"ok", ok}};
            if (!ok) ev["error"] = error;
            Emit("account", ev);
            answer(ok, error);
        }, SavedGameStatus::Success);
    };
    // Spaces and hyphens are dropped and letters raised, so a code typed as "ab3-k 9x" is sent as
    // "AB3K9X".
    std::string cleaned;
    for (char c : code)
        if (c != ' ' && c != '-') cleaned += char(std::toupper(static_cast<unsigned char>(c)));
    if (!address_ || cleaned.empty() || cleaned.size() > 64 || !PlainId(cleaned) || password.empty() ||
        password.size() > 256) {
        respond(false, "Type the code and the password shown on the other device.");
        return;
    }
    HttpRequest q = Request("POST", "/v1/transfer/redeem", json{{"code", cleaned}, {"password", password}}.dump());
    q.idempotent = false;  // a code is good once
    // Sent without a token: the code and password prove the claim, so a device that has not signed
    // in can redeem too.
    Call(q, false, [this, respond](const HttpResponse& r) {
        json j = r.status == 200 || r.status == 201 ? ParseObject(r.body) : json();
        if (!j.is_object() || !j.contains("account") || !j.contains("secret") || !PlainToken(j["account"]) ||
            !PlainToken(j["secret"])) {
            lastError_ = "redeem: " + ErrorText(r);
            return respond(false, PlayerError(r, "That code and password do not match, or the code has expired."));
        }
        AccountKeys k{j["account"].get<std::string>(), j["secret"].get<std::string>()};
        std::string problem;
        // Stored before anything in memory changes. If that fails, keys_ and the session stay as
        // they were and this device goes on with its present account.
        if (!AccountFile(AccountPath()).Store(address_->base, k, problem)) {
            lastError_ = problem;
            return respond(false, "This device could not keep the account: " + problem);
        }
        // From now on this device plays the other account; what was opened
        // with the old one is closed to commits.
        keys_ = k;
        // Opens still on their way carry the old number and are refused when they arrive.
        ++accountGeneration_;
        moved_ = true;
        // The token belongs to the old account. Cleared, it makes the session below and later
        // requests use the new keys.
        token_.clear();
        open_.clear();
        EnsureSession(Request("GET", "").deadline, [respond](bool ok, const HttpResponse&) {
            // The account is kept either way; a session comes with the next request.
            (void)ok;
            respond(true, "");
        });
    });
}

void RemoteGameServices::ResetProcessState() {
    // Three steps silence what is pending: the transport drops its exchanges, the new generation
    // makes answers already posted on the engine expire, and the waiting list is emptied.
    if (transport_) transport_->CancelAll();
    generation_ = std::make_shared<int>(0);
    // The cancelled sign-in will not call its waiters. Left in the list, they would make
    // EnsureSession believe one is still running, and no later call would start another.
    sessionWaiters_.clear();
    moved_ = false;
    signedIn_ = false;
    activated_ = false;
    config_ = {};
    // The next sign-in reads Account.json again and so picks up a redeemed account. The address,
    // the transport and both number counters are kept, so handle ids are not used twice.
    keys_.reset();
    token_.clear();
    open_.clear();
    lastError_.clear();
}

}  // namespace platform::remote
