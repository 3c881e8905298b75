// A tar archive (POSIX ustar) built in memory: the problem report's bundle.
// Any unpacker opens it (tar, file managers, 7-Zip), and it needs no
// library in the browser build.
#pragma once
#include <string>

namespace platform {

class TarWriter {
public:
    // Adds a regular file; false when the name does not fit ustar's 100
    // bytes (names here are short and fixed by the game).
    bool Add(const std::string& name, const std::string& data, long long mtime = 0);
    // The archive so far, with its end marker.
    std::string Finish() const;
    size_t Count() const { return count_; }

private:
    std::string body_;
    size_t count_ = 0;
};

}  // namespace platform
