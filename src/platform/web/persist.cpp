#include "platform/web/persist.h"

#include <emscripten.h>

#include "platform/files.h"

namespace platform::web {

namespace {
// The copy itself is asynchronous JavaScript (web/persist.js): it never
// holds up the frame that saved.
EM_JS(void, chibi_persist_request, (), {
    if (Module['chibiPersist']) Module['chibiPersist'].request();
});
}  // namespace

const char* PersistRoot() { return "/persist"; }

void RequestSync(const std::string& path) {
    const std::string root = std::string(PersistRoot()) + "/";
    if (path.compare(0, root.size(), root) == 0) chibi_persist_request();
}

void UsePersistentFolder() {
    files::SetPersistentDataPath(std::string(PersistRoot()) + "/chibicup");
    files::SetAfterWriteHook(+[](const std::string& path) { RequestSync(path); });
}

}  // namespace platform::web
