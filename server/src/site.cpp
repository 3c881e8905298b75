/*
 * Serves static files from one folder over HTTP. For each request the handler turns the URL path
 * into a real file, picks a content type from its extension, and sends either the file or a
 * precompressed copy lying next to it. The path check compares canonical paths as text, so it
 * depends on mountSite making the root canonical before any request arrives.
 */
#include "site.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace chibiserver {
namespace fs = std::filesystem;

namespace {

const char* contentType(const fs::path& p) {
    const std::string ext = p.extension().string();
    if (ext == ".html") return "text/html; charset=utf-8";
    if (ext == ".js" || ext == ".mjs") return "text/javascript; charset=utf-8";
    if (ext == ".wasm") return "application/wasm";
    if (ext == ".json") return "application/json";
    if (ext == ".webmanifest") return "application/manifest+json";
    if (ext == ".png") return "image/png";
    if (ext == ".svg") return "image/svg+xml";
    if (ext == ".ico") return "image/x-icon";
    if (ext == ".css") return "text/css; charset=utf-8";
    return "application/octet-stream";
}

// The library compresses these itself when the browser takes it; the rest
// (the program, the packed assets) go out as the site's own .br or .gz copy.
bool libraryCompresses(const std::string& type) {
    return type.rfind("text/", 0) == 0 || type == "application/json" || type == "application/manifest+json" ||
           type == "image/svg+xml";
}

// Both paths must be canonical, since this is a plain prefix test. The separator check is what
// keeps root /srv/www from admitting /srv/www2/a; the root itself is not inside.
bool inside(const fs::path& root, const fs::path& p) {
    auto r = root.native(), s = p.native();
    return s.size() > r.size() && s.compare(0, r.size(), r) == 0 && s[r.size()] == '/';
}

std::optional<std::string> readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    // An empty file sets the fail bit on s, not on in, so it still comes back as an empty string
    // and not as an error.
    if (in.bad()) return std::nullopt;
    return std::move(s).str();
}

// Whether Accept-Encoding lists `coding` (any case) without refusing it with q=0.
bool accepts(const httplib::Request& req, const std::string& coding) {
    // For "gzip;q=0, br" this gives false for gzip and true for br. Weights above zero are not
    // ranked, and "*" is not treated as a wildcard. Only the header's side is lowercased, so
    // coding must be passed in lower case.
    const std::string a = req.get_header_value("Accept-Encoding");
    size_t at = 0;
    while (at <= a.size()) {
        size_t end = a.find(',', at);
        if (end == std::string::npos) end = a.size();
        std::string item = a.substr(at, end - at);
        at = end + 1;
        size_t semi = item.find(';');
        std::string name = item.substr(0, semi), params = semi == std::string::npos ? "" : item.substr(semi + 1);
        auto trim = [](std::string& t) {
            while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.erase(t.begin());
            while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
        };
        trim(name);
        if (name.size() != coding.size() ||
            !std::equal(name.begin(), name.end(), coding.begin(), [](char x, char y) { return std::tolower((unsigned char)x) == y; }))
            continue;
        trim(params);
        if (params.rfind("q=", 0) == 0 || params.rfind("Q=", 0) == 0) {
            std::string q = params.substr(2);
            trim(q);
            if (!q.empty() && q.find_first_not_of("0.") == std::string::npos) return false;  // q=0: refused
        }
        return true;
    }
    return false;
}

}  // namespace

std::optional<fs::path> resolveInside(const fs::path& root, const std::string& urlPath) {
    std::string p = urlPath;
    if (p.empty() || p[0] != '/') return std::nullopt;
    if (p.find('\0') != std::string::npos || p.find('\\') != std::string::npos) return std::nullopt;
    // "/docs/" becomes "/docs/index.html", while "/docs" names a directory and fails the
    // regular-file test below.
    if (p.back() == '/') p += "index.html";
    fs::path full = root;
    std::istringstream parts(p);
    std::string part;
    while (std::getline(parts, part, '/')) {
        if (part.empty()) continue;
        if (part[0] == '.') return std::nullopt;  // .., ., and hidden files
        full /= part;
    }
    std::error_code ec;
    // canonical follows links and fails for a missing file, so the inside test sees where the path
    // really ends up; testing full instead would let a link lead out.
    fs::path real = fs::canonical(full, ec);
    if (ec || !inside(root, real) || !fs::is_regular_file(real, ec)) return std::nullopt;
    return real;
}

void mountSite(httplib::Server& server, const fs::path& rootIn) {
    const fs::path root = fs::canonical(rootIn);
    // The lookahead leaves paths under /v1/ to other handlers. root is captured by value because
    // the handler outlives this call.
    server.Get(R"(/(?!v1/).*)", [root](const httplib::Request& req, httplib::Response& res) {
        auto file = resolveInside(root, req.path);
        if (!file) {
            res.status = 404;
            res.set_content("not found\n", "text/plain; charset=utf-8");
            return;
        }
        const std::string type = contentType(*file);
        res.set_header("Cache-Control", "no-cache");
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_header("Vary", "Accept-Encoding");
        std::optional<std::string> body;
        // The smaller brotli copy when the browser takes it, else the gzip one.
        for (auto [coding, ext] : {std::pair{"br", ".br"}, std::pair{"gzip", ".gz"}}) {
            // Types the library compresses are skipped here, or they could be encoded twice.
            if (body || libraryCompresses(type) || !accepts(req, coding)) continue;
            fs::path copy = *file;
            // += appends to the file name, giving app.wasm.br, where /= would add a path
            // component.
            copy += ext;
            std::error_code ec;
            fs::path real = fs::canonical(copy, ec);
            // A copy that links into another folder is passed over, and the next coding or the
            // plain file is used.
            if (!ec && real.parent_path() == file->parent_path() && fs::is_regular_file(real, ec)) {
                body = readFile(real);
                if (body) res.set_header("Content-Encoding", coding);
            }
        }
        if (!body) body = readFile(*file);
        if (!body) {
            res.status = 500;
            res.set_content("read error\n", "text/plain; charset=utf-8");
            return;
        }
        res.status = 200;
        res.set_content(std::move(*body), type.c_str());
    });
}

}  // namespace chibiserver
