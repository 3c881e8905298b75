/*
 * Keeps a run's record as text lines, writing and reading the same format. A `JournalWriter`
 * gathers entries in memory and hands them to a stdio stream, by size, by time or on request;
 * `ReadJournal` loads a file whole, checks its first line, then splits the rest into entries and
 * drops a torn tail. `Open` has to succeed first: until then, and again after `Close`, the writing
 * calls return at once because `file_` is null. Both sides share `kMagic` and `kVersion`, so a
 * change of format has to be made in both.
 */
#include "platform/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "platform/clock.h"

namespace platform {

namespace {

// The steady clock does not jump when the system's time is set, so the difference of two readings
// is a true interval.
int64_t SteadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

const char kMagic[] = "chibicup-journal ";

// The test of `k` comes first because `strchr` also finds the string's closing null, which would
// make '\0' a known kind. A kind missing from this list makes its entries unreadable to
// `ReadJournal`.
bool KnownKind(char k) { return k && std::strchr("cpuldDwsvhrfgne", k) != nullptr; }

// "k FRAME rest" -> entry; false when the line is not one.
bool ParseEntry(const std::string& line, JournalEntry& e) {
    // The shortest entry has three characters, such as "u 7".
    if (line.size() < 3 || !KnownKind(line[0]) || line[1] != ' ') return false;
    size_t i = 2, start = 2;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
    // Nineteen digits at most: even 9999999999999999999 fits in 64 bits, so `stoull` below cannot
    // throw for range.
    if (i == start || i - start > 19) return false;
    e.kind = line[0];
    e.frame = std::stoull(line.substr(start, i - start));
    if (i < line.size()) {
        // One space is taken as the separator and the rest is kept as it is: "p 12 a b" gives the
        // text "a b", while "p 12x" is refused.
        if (line[i] != ' ') return false;
        e.text = line.substr(i + 1);
    } else {
        e.text.clear();
    }
    return true;
}

}  // namespace

std::string FileHash(const std::string& path) {
    // `O_NONBLOCK` keeps the open from hanging on a pipe that has no writer. The type is then
    // checked on the open descriptor, so what is tested is what gets read.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return "";
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return "";
    }
    // An empty file hashes to this starting value, so it still gives 16 digits and differs from
    // the "" of a failure. Bytes are mixed in as unsigned, since a sign-extended `char` would
    // change the hash.
    uint64_t h = 1469598103934665603ull;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0)
        for (ssize_t i = 0; i < n; ++i) h = (h ^ uint8_t(buf[i])) * 1099511628211ull;
    ::close(fd);
    // A read error partway gives "" rather than the hash of a part.
    if (n < 0) return "";
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
    return out;
}

bool ReadJournal(const std::string& path, JournalFile& out, std::string& error) {
    // Cleared first, so a failed read leaves no entries from an earlier one.
    out = JournalFile{};
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) ::close(fd);
        error = "cannot read " + path + " (not a regular file, or missing)";
        return false;
    }
    std::string text;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) {
        text.append(buf, size_t(n));
        // Bounds the memory used: past 64 times 4 MiB, that is 256 MiB, reading stops and what has
        // been read is parsed as if the file ended there.
        if (text.size() > 64 * JournalWriter::kMaxBytes) break;
    }
    ::close(fd);
    size_t nl = text.find('\n');
    // `sizeof kMagic` counts the closing null, hence the minus one. A first line without its
    // newline is not whole, so it is refused too.
    if (text.compare(0, sizeof kMagic - 1, kMagic) != 0 || nl == std::string::npos) {
        error = path + " is not a Chibi Cup journal";
        return false;
    }
    std::string first = text.substr(sizeof kMagic - 1, nl - (sizeof kMagic - 1));
    size_t sp = first.find(' ');
    if (sp == std::string::npos || first.substr(0, sp) != std::to_string(JournalWriter::kVersion)) {
        error = path + ": journal version " + first.substr(0, sp) + " is not one this build reads (" +
                std::to_string(JournalWriter::kVersion) + ")";
        return false;
    }
    // With exceptions off, malformed JSON gives a discarded value, which is no object either, so
    // one test catches both cases.
    out.header = Json::parse(first.substr(sp + 1), nullptr, false);
    if (!out.header.is_object()) {
        error = path + ": the journal's header does not read";
        return false;
    }
    size_t pos = nl + 1;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) {
            out.cutShort = "the last entry was cut short; played up to the one before";
            break;
        }
        JournalEntry e;
        if (!ParseEntry(text.substr(pos, end - pos), e)) {
            // Only the tail can be torn; a broken entry with whole ones after
            // it is damage, not a cut.
            if (text.find('\n', end + 1) != std::string::npos) {
                // `pos` counts from the start of the file, header line included.
                error = path + ": a broken entry at byte " + std::to_string(pos);
                return false;
            }
            out.cutShort = "the last entry was cut short; played up to the one before";
            break;
        }
        if (e.kind == 'e') out.ended = true;
        out.entries.push_back(std::move(e));
        pos = end + 1;
    }
    return true;
}

// Without a call to `Close`, what is buffered is still written but no `e` entry is, so a reader
// finds `ended` false.
JournalWriter::~JournalWriter() {
    if (file_) {
        Flush();
        std::fclose(file_);
    }
}

bool JournalWriter::Open(const std::string& folder, const Json& header, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(folder, ec);
    // Newest first by name (the name starts with the time), keep kKeep - 1
    // so this one makes kKeep.
    std::vector<std::string> old;
    // The `error_code` forms keep a folder that cannot be listed from throwing; the loop just
    // ends, and the open below reports a folder that cannot be written.
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.size() > 8 && name.compare(name.size() - 8, 8, ".journal") == 0 && it->is_regular_file(ec))
            old.push_back(it->path().string());
    }
    std::sort(old.begin(), old.end());
    // With 12 old journals three go and nine stay. The name leaves the list even when the removal
    // fails, so the loop ends.
    while (old.size() >= kKeep) {
        fs::remove(old.front(), ec);
        old.erase(old.begin());
    }
    // Named by the time to the millisecond, so names sort oldest first.
    auto wall = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(wall);
    std::tm tm{};
    localtime_r(&t, &tm);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wall.time_since_epoch()).count() % 1000;
    char millis[8];
    // Padded to three digits for the sort: "007" comes before "012", where "7" would come after
    // "12".
    std::snprintf(millis, sizeof millis, "%03d", int(ms));
    const std::string stamp = TimeText(tm, "%Y%m%d-%H%M%S") + millis;
    int fd = -1;
    for (int n = 0; n < 1000 && fd < 0; ++n) {
        path_ = folder + "/" + stamp + "-" + std::to_string(::getpid()) + (n ? "-" + std::to_string(n) : "") +
                ".journal";
        // `O_EXCL` makes a taken name fail instead of overwriting that journal; only then does the
        // loop try again with "-1", "-2" and so on.
        fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        error = "cannot start a journal in " + folder + ": " + std::strerror(errno);
        path_.clear();
        return false;
    }
    // From here the stream owns the descriptor, and `fclose` closes both.
    file_ = ::fdopen(fd, "w");
    if (!file_) {
        ::close(fd);
        error = "cannot start a journal in " + folder;
        return false;
    }
    // Flushed at once, so a run that crashes early still leaves a readable header.
    buffer_ = std::string(kMagic) + std::to_string(kVersion) + " " + header.dump() + "\n";
    lastFlushMs_ = SteadyMs();
    Flush();
    return true;
}

void JournalWriter::Add(char kind, uint64_t frame, const std::string& text) {
    if (!file_ || full_) return;
    // Where this entry starts: newline replacement begins here to spare the line ends of earlier
    // entries, and a full journal is cut back to here.
    size_t at = buffer_.size();
    buffer_ += kind;
    buffer_ += ' ';
    buffer_ += std::to_string(frame);
    if (!text.empty()) {
        buffer_ += ' ';
        buffer_ += text;
        for (size_t i = at; i < buffer_.size(); ++i)
            if (buffer_[i] == '\n' || buffer_[i] == '\r') buffer_[i] = ' ';
    }
    buffer_ += '\n';
    // Counts the bytes still buffered as well as those written. Only the entry that would pass the
    // limit is taken back, and a note takes its place.
    if (written_ + buffer_.size() > kMaxBytes) {
        // Full: what is there still replays; the rest of the run goes unrecorded.
        buffer_.resize(at);
        buffer_ += "n " + std::to_string(frame) + " the journal is full; the rest of this run is not recorded\n";
        full_ = true;
        Flush();
        return;
    }
    if (buffer_.size() > 65536) Flush();
}

void JournalWriter::MaybeFlush() {
    if (!file_ || buffer_.empty()) return;
    // Each flush restarts the second, so one caused by size also puts off the timed one.
    if (SteadyMs() - lastFlushMs_ >= 1000) Flush();
}

void JournalWriter::Flush() {
    if (!file_) return;
    if (!buffer_.empty()) {
        written_ += std::fwrite(buffer_.data(), 1, buffer_.size(), file_);
        buffer_.clear();
    }
    std::fflush(file_);
    lastFlushMs_ = SteadyMs();
}

void JournalWriter::Close(uint64_t frame) {
    if (!file_) return;
    // Appended directly because `Add` drops entries once the journal is full.
    buffer_ += "e " + std::to_string(frame) + "\n";  // the end mark always goes in
    Flush();
    std::fclose(file_);
    file_ = nullptr;
}

}  // namespace platform
