// Fuzzes the scripted-session commands on the real main scene: any script is
// run or refused line by line with a SessionError, never a crash or another
// exception. Long waits are left out (they are slow, not interesting).
//   build/<dir>/session_script_fuzz -max_total_time=60 fuzz/corpus/session
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "app/game.h"
#include "platform/files.h"
#include "platform/scene_file.h"
#include "services/ad_manager.h"
#include "services/google_play_manager.h"
#include "services/scene_loader.h"

namespace {

std::string DataDir() {
    static std::string dir = [] {
        char tmpl[] = "/tmp/chibi-fuzz-session-XXXXXX";
        if (!mkdtemp(tmpl)) std::abort();
        return std::string(tmpl);
    }();
    return dir;
}

bool TooLong(const std::string& line) {
    std::istringstream in(line);
    std::string cmd, arg;
    in >> cmd >> arg;
    if (cmd != "wait" && cmd != "frames") return false;
    char* end = nullptr;
    double v = std::strtod(arg.c_str(), &end);
    return cmd == "wait" ? !(v <= 20) : !(v <= 1200);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string dir = DataDir();
    ::unlink((dir + "/Save.data").c_str());
    GooglePlayManager::ResetProcessState();
    AdManager::ResetProcessState();
    SceneLoader::ResetProcessState();
    app::Options o;
    o.headless = true;
    o.dataDir = dir;
    o.seed = 1;
    o.scene = "Main";
    o.date = "2026/03/02";
    app::Session s(o);
    s.out = nullptr;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (TooLong(line)) continue;
        try {
            s.RunLine(line);
        } catch (const app::SessionError&) {
        }
    }
    return 0;
}
