// The browser build served beside the API: GET and HEAD of files inside one
// folder, never a hidden file, never a link that leads out of it.
#pragma once
#include <httplib.h>

#include <filesystem>
#include <optional>
#include <string>

namespace chibiserver {

// The real file a decoded request path names inside `root` (already
// canonical), or nullopt.
std::optional<std::filesystem::path> resolveInside(const std::filesystem::path& root, const std::string& urlPath);

void mountSite(httplib::Server& server, const std::filesystem::path& root);

}  // namespace chibiserver
