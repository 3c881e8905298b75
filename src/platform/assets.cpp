/*
 * Lists candidate folders, from the environment or else from the executable's location, and
 * returns the first that contains a scenes directory.
 */
#include "platform/assets.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#ifndef CHIBI_ASSETS_FROM_BIN
#define CHIBI_ASSETS_FROM_BIN "../share/chibicup/assets"
#endif

namespace platform {

namespace fs = std::filesystem;

std::string ExecutableDir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return "";
    return exe.parent_path().string();
}

std::string FindAssetsDir(std::vector<std::string>* tried) {
    std::vector<std::string> candidates;
    // A variable set to an empty string counts as unset.
    if (const char* env = std::getenv("CHIBICUP_ASSETS"); env && *env) {
        candidates.push_back(env);
    } else if (std::string exe = ExecutableDir(); !exe.empty()) {
        // With the default, /opt/bin gives /opt/share/chibicup/assets; the .. is folded textually,
        // without following links.
        candidates.push_back((fs::path(exe) / CHIBI_ASSETS_FROM_BIN).lexically_normal().string());
        candidates.push_back((fs::path(exe) / "assets").string());
    }
    for (const std::string& c : candidates) {
        std::error_code ec;
        // With ec, a failed lookup counts as no match instead of throwing.
        if (fs::is_directory(fs::path(c) / "scenes", ec)) return c;
    }
    if (tried) *tried = candidates;
    return "";
}

}  // namespace platform
