// Fuzzes the scene-file reader and the attaching of scripts: any text is a
// scene or a SceneFileError, never a crash, a hang or another exception.
//   build/<dir>/scene_file_fuzz -max_total_time=60 fuzz/corpus/scene
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/scripts.h"
#include "platform/engine.h"
#include "platform/scene_file.h"

namespace {

struct World {
    platform::Engine engine{1};
    std::string dir;
    World() {
        app::RegisterAll(engine);
        char tmpl[] = "/tmp/chibi-fuzz-scene-XXXXXX";
        if (!mkdtemp(tmpl)) std::abort();
        dir = tmpl;
        // Something for {"include": "part.json"} to find.
        std::ofstream(dir + "/part.json") << R"({"objects":[{"name":"Part","label":{"text":"x"}}]})";
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World w;
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        auto scene = platform::ParseSceneText(text, "fuzz.json", w.dir);
    } catch (const platform::SceneFileError&) {
        return 0;
    }
    // A scene that reads also gets its scripts attached, with whatever
    // fields it names.
    std::string path = w.dir + "/fuzz.json";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }
    try {
        auto scene = app::BuildScene(path);
    } catch (const platform::SceneFileError&) {
    }
    return 0;
}
