#include "platform/local/saved_game_store.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/clock.h"
#include "platform/files.h"

namespace platform::local {

namespace {

constexpr const char* kExt = ".savedgame";
// A saved-game file is its data in base64 plus a little metadata.
constexpr size_t kMaxFileBytes = kMaxSavedGameBytes / 3 * 4 + 64 * 1024;

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

const char* kB64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two output characters per 12 bits and one value per input character: a
// 10,000-unit roster is 3.5 MB of base64 on every commit.
struct B64Tables {
    char pairs[4096][2];
    int8_t value[256];
    constexpr B64Tables() : pairs(), value() {
        for (int i = 0; i < 4096; ++i) {
            pairs[i][0] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[i >> 6];
            pairs[i][1] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[i & 63];
        }
        for (int i = 0; i < 256; ++i) value[i] = -1;
        for (int i = 0; i < 64; ++i)
            value[uint8_t("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[i])] = int8_t(i);
    }
};
constexpr B64Tables kTables;

size_t Base64Size(size_t bytes) { return (bytes + 2) / 3 * 4; }

// Writes exactly Base64Size(n) characters at `out`.
void Base64EncodeTo(const uint8_t* in, size_t n, char* out) {
    size_t i = 0;
    for (; i + 2 < n; i += 3) {
        uint32_t v = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2];
        std::memcpy(out, kTables.pairs[v >> 12], 2);
        std::memcpy(out + 2, kTables.pairs[v & 4095], 2);
        out += 4;
    }
    if (i < n) {
        uint32_t v = uint32_t(in[i]) << 16 | (i + 1 < n ? uint32_t(in[i + 1]) << 8 : 0);
        out[0] = kB64[v >> 18 & 63];
        out[1] = kB64[v >> 12 & 63];
        out[2] = i + 1 < n ? kB64[v >> 6 & 63] : '=';
        out[3] = '=';
    }
}

// "20261224-063400", local time: kept versions sort by name as by age.
std::string TimeStamp() {
    CivilTime t = Clock::Now();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return buf;
}

}  // namespace

bool ValidSavedGameName(const std::string& name) {
    if (name.empty() || name.size() > 100 || name[0] == '.') return false;
    for (unsigned char c : name) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '.' || c == '_' || c == '~';
        if (!ok) return false;
    }
    return true;
}

std::string Base64Encode(const std::vector<uint8_t>& in) {
    std::string out(Base64Size(in.size()), '\0');
    Base64EncodeTo(in.data(), in.size(), out.data());
    return out;
}

std::optional<std::vector<uint8_t>> Base64Decode(std::string_view s) {
    if (s.size() % 4 != 0) return std::nullopt;
    size_t pad = 0;
    if (!s.empty() && s.back() == '=') pad = s[s.size() - 2] == '=' ? 2 : 1;
    std::vector<uint8_t> out(s.size() / 4 * 3 - pad);
    const auto* in = reinterpret_cast<const unsigned char*>(s.data());
    const size_t whole = s.empty() ? 0 : s.size() - 4;  // the last group may carry padding
    uint8_t* o = out.data();
    size_t i = 0;
    for (; i < whole; i += 4) {
        int32_t a = kTables.value[in[i]], b = kTables.value[in[i + 1]], c = kTables.value[in[i + 2]],
                d = kTables.value[in[i + 3]];
        if ((a | b | c | d) < 0) return std::nullopt;
        uint32_t w = uint32_t(a) << 18 | uint32_t(b) << 12 | uint32_t(c) << 6 | uint32_t(d);
        o[0] = uint8_t(w >> 16);
        o[1] = uint8_t(w >> 8);
        o[2] = uint8_t(w);
        o += 3;
    }
    if (i < s.size()) {
        int32_t v[4];
        for (int k = 0; k < 4; ++k) {
            bool padding = k >= 4 - int(pad);
            v[k] = padding ? 0 : kTables.value[in[i + k]];
            if (v[k] < 0) return std::nullopt;  // also '=' before the end
        }
        uint32_t w = uint32_t(v[0]) << 18 | uint32_t(v[1]) << 12 | uint32_t(v[2]) << 6 | uint32_t(v[3]);
        *o++ = uint8_t(w >> 16);
        if (pad < 2) *o++ = uint8_t(w >> 8);
        if (pad < 1) *o++ = uint8_t(w);
    }
    return out;
}

std::string EncodeSavedGame(const SavedGameRecord& r) {
    // The small fields go through the JSON writer; the data is base64 (never
    // escaped) written straight into the text, with no copy of its own.
    nlohmann::ordered_json j;
    j["name"] = r.name;
    j["revision"] = r.revision;
    j["playedTimeMs"] = r.playedTimeMs;
    j["description"] = r.description;
    j["modified"] = r.modified;
    j["data"] = "";
    // Descriptions come from the game; never let a stray byte stop a write.
    std::string head = j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    // head ends with "" and }: the data goes between the quotes.
    const size_t open = head.size() - 2;
    std::string out;
    out.resize(open + Base64Size(r.data.size()) + 2);
    std::memcpy(out.data(), head.data(), open);
    Base64EncodeTo(r.data.data(), r.data.size(), out.data() + open);
    std::memcpy(out.data() + out.size() - 2, "\"}", 2);
    return out;
}

std::optional<SavedGameRecord> DecodeSavedGame(const std::string& text) {
    // The data is the last field of every file this game writes: the JSON
    // reader then sees only the small fields, and the megabytes of base64
    // go straight to the decoder (which refuses anything but base64). A
    // quote inside a string is always escaped, so a ,"data":" followed by
    // no quote or backslash up to the closing "} is that last field.
    std::string_view whole(text);
    std::string_view b64;
    std::string small;
    const std::string_view key = ",\"data\":\"";
    bool lastField = false;
    if (whole.size() >= key.size() + 2 && whole.substr(whole.size() - 2) == "\"}") {
        const size_t end = whole.size() - 2;
        // Searched for forwards: a comma is rare and found by memchr.
        for (size_t at = whole.find(key); at != std::string_view::npos && at + key.size() <= end;
             at = whole.find(key, at + 1)) {
            const char* from = whole.data() + at + key.size();
            const size_t n = end - at - key.size();
            if (std::memchr(from, '"', n)) continue;  // not the last field
            if (!std::memchr(from, '\\', n)) {
                lastField = true;
                b64 = std::string_view(from, n);
                small.reserve(at + key.size() + 2);
                small.append(whole.substr(0, at + key.size())).append("\"}");
            }
            break;
        }
    }
    auto j = nlohmann::ordered_json::parse(lastField ? small : text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    auto str = [&](const char* k) { return j.contains(k) && j[k].is_string(); };
    auto num = [&](const char* k) { return j.contains(k) && j[k].is_number_integer() && j[k].get<int64_t>() >= 0; };
    if (!str("name") || !num("revision") || !num("playedTimeMs") || !str("data")) return std::nullopt;
    SavedGameRecord r;
    r.name = j["name"].get<std::string>();
    r.revision = j["revision"].get<int64_t>();
    r.playedTimeMs = std::min(j["playedTimeMs"].get<int64_t>(), kMaxPlayedTimeMs);
    if (str("description")) r.description = j["description"].get<std::string>();
    if (str("modified")) r.modified = j["modified"].get<std::string>();
    auto data = lastField ? Base64Decode(b64) : Base64Decode(j["data"].get_ref<const std::string&>());
    if (!data || data->size() > kMaxSavedGameBytes) return std::nullopt;
    r.data = std::move(*data);
    return r;
}

std::string SavedGameStore::MainPath(const std::string& name) const { return folder_ + "/" + name + kExt; }

std::vector<std::string> SavedGameStore::VersionFiles(const std::string& name) const {
    std::vector<std::string> out;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder_, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::string file = it->path().filename().string();
        if (!EndsWith(file, kExt) || file.size() <= name.size() || file.compare(0, name.size(), name) != 0) continue;
        char next = file[name.size()];
        // Exactly the name, or the name and a separator: "CLOUD_SAVE2" is
        // another saved game.
        if (file.size() != name.size() + std::string(kExt).size() && next != '.' && next != ' ' && next != '(')
            continue;
        out.push_back(folder_ + "/" + file);
    }
    std::sort(out.begin(), out.end());
    return out;
}

bool SavedGameStore::MoveAside(const std::string& path, const std::string& suffix) {
    std::string to = files::FreeName(path + suffix);
    return !to.empty() && files::Rename(path, to);
}

std::optional<SavedGameRecord> SavedGameStore::Open(const std::string& name, std::string& error,
                                                    std::optional<FileVersion>* seen) {
    if (seen) seen->reset();
    if (!ValidSavedGameName(name)) {
        error = "bad saved-game name";
        return std::nullopt;
    }
    files::Fs().MakeDirs(folder_);
    const std::string main = MainPath(name);
    struct Version {
        std::string path;
        SavedGameRecord record;
    };
    std::vector<Version> good;
    std::optional<FileVersion> mainVersion;
    for (const std::string& path : VersionFiles(name)) {
        // Asked before the read: a file replaced in between then counts as
        // changed, never the other way round.
        if (path == main) mainVersion = files::Fs().Version(path);
        auto text = files::ReadAllText(path, kMaxFileBytes);
        auto rec = text ? DecodeSavedGame(*text) : std::nullopt;
        if (rec) good.push_back({path, std::move(*rec)});
    }
    if (good.empty()) {
        SavedGameRecord fresh;
        fresh.name = name;
        return fresh;
    }
    // The longest total played time wins; on a tie the main file stays.
    size_t best = 0;
    for (size_t i = 1; i < good.size(); ++i) {
        bool longer = good[i].record.playedTimeMs > good[best].record.playedTimeMs;
        bool tieMain = good[i].record.playedTimeMs == good[best].record.playedTimeMs && good[i].path == main;
        if (longer || tieMain) best = i;
    }
    SavedGameRecord winner = std::move(good[best].record);
    winner.name = name;
    if (good.size() > 1 || good[best].path != main) {
        int64_t rev = 0;
        for (auto& v : good) rev = std::max(rev, v.record.revision);
        winner.revision = rev == INT64_MAX ? rev : rev + 1;
        // The versions that lose stay beside it under another name.
        for (auto& v : good) {
            if (v.path == main && &v != &good[best]) {
                std::string aside = files::FreeName(main + ".replaced");
                if (aside.empty() || !files::WriteAllTextAtomic(aside, EncodeSavedGame(v.record))) {
                    error = "cannot keep the replaced version";
                    return std::nullopt;
                }
            }
        }
        if (!Write(winner, error)) return std::nullopt;
        for (auto& v : good)
            if (v.path != main) MoveAside(v.path, ".replaced");
    } else if (seen) {
        *seen = mainVersion;  // the record is the main file's, unchanged
    }
    return winner;
}

bool SavedGameStore::Write(const SavedGameRecord& r, std::string& error, bool keep,
                           const std::vector<uint8_t>* opened, const std::optional<FileVersion>* seen) {
    if (!ValidSavedGameName(r.name)) {
        error = "bad saved-game name";
        return false;
    }
    files::Fs().MakeDirs(folder_);
    const std::string main = MainPath(r.name);
    // The file as it was opened holds `opened`: it is only read again when
    // its copy must be kept.
    const bool asOpened = opened && seen && *seen && files::Fs().Version(main) == **seen;
    if (asOpened) {
        if (keep && *opened != r.data && !opened->empty()) {
            auto text = files::ReadAllText(main, kMaxFileBytes);
            std::string aside = text ? files::FreeName(main + ".kept-" + TimeStamp()) : std::string();
            if (aside.empty() || !files::WriteAllTextAtomic(aside, *text)) {
                error = "cannot keep the replaced version";
                return false;
            }
        }
    } else if (files::Exists(main)) {
        auto text = files::ReadAllText(main, kMaxFileBytes);
        auto stored = text ? DecodeSavedGame(*text) : std::nullopt;
        if (!stored) {
            if (!MoveAside(main, ".damaged")) {
                error = "cannot move a damaged saved game aside";
                return false;
            }
        } else if (stored->data != r.data && !stored->data.empty() &&
                   (keep || (opened && stored->data != *opened))) {
            std::string aside = files::FreeName(main + ".kept-" + TimeStamp());
            if (aside.empty() || !files::WriteAllTextAtomic(aside, *text)) {
                error = "cannot keep the replaced version";
                return false;
            }
        }
    }
    WriteResult w = files::WriteAllTextAtomic(main, EncodeSavedGame(r));
    if (!w) error = w.error;
    return bool(w);
}

std::vector<SavedGameStore::KeptVersion> SavedGameStore::KeptVersions(const std::string& name) const {
    std::vector<KeptVersion> out;
    if (!ValidSavedGameName(name)) return out;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder_, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string file = it->path().filename().string();
        if (file.size() <= name.size() || file.compare(0, name.size(), name) != 0 || files::IsTempName(file)) continue;
        const char next = file[name.size()];
        if (next != '.' && next != ' ' && next != '(') continue;  // another saved game
        const std::string ext = std::string(kExt);
        bool kept = file.find(ext + ".kept-") != std::string::npos || file.find(ext + ".replaced") != std::string::npos;
        if (!kept) continue;
        auto text = files::ReadAllText(folder_ + "/" + file, kMaxFileBytes);
        auto rec = text ? DecodeSavedGame(*text) : std::nullopt;
        if (rec) out.push_back({folder_ + "/" + file, std::move(*rec)});
    }
    std::sort(out.begin(), out.end(), [](const KeptVersion& a, const KeptVersion& b) {
        if (a.record.modified != b.record.modified) return a.record.modified > b.record.modified;
        return a.path > b.path;
    });
    return out;
}

}  // namespace platform::local
