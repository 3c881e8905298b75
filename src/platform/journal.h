// The journal: what entered the game from outside during one run, in order,
// with the frame it entered, so the run can be played again exactly.
//
// A journal is a text file of one entry a line, appended as the game runs
// and flushed at least once a second and on exit:
//
//   chibicup-journal 1 {header JSON}     version, seed, options, hashes
//   c FRAME LINE                         a script command, as typed
//   p FRAME PATH                         a tap on the button at PATH (play)
//   u FRAME                              a tap on no button (it hurries a wait)
//   l FRAME POSITION PATH                a list scrolled to POSITION (play)
//   D FRAME LENGTHS                      frame times from FRAME on, one
//                                        character each: milliseconds + 33
//   d FRAME FLICKS                       the frame time from FRAME on (other)
//   w FRAME SECONDS | s FRAME MS         a reading of the real clock (play)
//   v FRAME WIDTH HEIGHT                 the window's size
//   h FRAME 0|1                          the page or window hidden / shown
//   r FRAME SEED                         the game started again (a restart)
//   f FRAME ok|failed PATH               a file the game wrote, and how it went
//   g FRAME TEXT                         a line of the game's log
//   n FRAME TEXT                         a note (the monkey's broken invariant)
//   e FRAME                              the run ended normally
//
// FRAME is the engine's frame count when the entry was made: inputs taken
// during frame N are delivered in frame N + 1, in the replay as in the run.
// An entry is whole only with its newline: a journal cut short (a crash, a
// power cut) replays up to its last whole entry.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/events.h"

namespace platform {

struct JournalEntry {
    char kind = 0;
    uint64_t frame = 0;
    std::string text;  // the rest of the line after the frame
};

struct JournalFile {
    Json header;
    std::vector<JournalEntry> entries;
    bool ended = false;       // the run ended normally (an `e` entry)
    std::string cutShort;     // why the tail was dropped, or ""
};

// Reads a journal; false with `error` when it is not one (wrong first line,
// unknown version, a broken entry before the last).
bool ReadJournal(const std::string& path, JournalFile& out, std::string& error);

// FNV-1a 64 of a file's bytes as 16 hex digits, "" when it cannot be read:
// enough to tell a replay that its data folder is not the recorded one.
std::string FileHash(const std::string& path);

class JournalWriter {
public:
    static constexpr int kVersion = 1;
    static constexpr size_t kKeep = 10;                 // journals kept in the folder
    static constexpr size_t kMaxBytes = 4 * 1024 * 1024;  // one journal's size at most

    JournalWriter() = default;
    ~JournalWriter();
    JournalWriter(const JournalWriter&) = delete;
    JournalWriter& operator=(const JournalWriter&) = delete;

    // Starts a journal in `folder` (made when missing) with this header;
    // removes the oldest journals beyond kKeep. False when it cannot be
    // written (the game plays on without one).
    bool Open(const std::string& folder, const Json& header, std::string& error);
    bool IsOpen() const { return file_ != nullptr; }
    const std::string& Path() const { return path_; }

    // One entry; `text` must hold no newline (they are made spaces).
    void Add(char kind, uint64_t frame, const std::string& text = "");
    // Writes what is buffered when a second has passed since the last write.
    void MaybeFlush();
    void Flush();
    // Ends the journal with an `e` entry and closes it.
    void Close(uint64_t frame);

    size_t BytesWritten() const { return written_; }

private:
    std::FILE* file_ = nullptr;
    std::string path_;
    std::string buffer_;
    size_t written_ = 0;
    int64_t lastFlushMs_ = 0;
    bool full_ = false;
};

}  // namespace platform
