/*
 * Turns JSON text into a Scene: objects with their UI parts, clips, skies and button bindings.
 * LoadSceneFile reads the file and hands it to ParseSceneText, which parses the JSON, fills the
 * scene-wide lists and walks the object tree through ParseObjects and ParseObject, which call each
 * other. A Ctx goes down with them for error messages and for finding included files, while a JSON
 * pointer grows with each step so that a failure can name its place. Problems surface as
 * SceneFileError, and the half-built scene is freed on the way out. CheckBindings is a separate
 * pass over a finished scene and needs the operations registered first.
 */
#include "platform/scene_file.h"

#include <fstream>
#include <sstream>

#include "platform/events.h"
#include "platform/files.h"

namespace platform {

namespace {

// Counts object levels, not JSON levels. Each object level costs two JSON levels, the object and
// its children list, so 65 nested objects use about 131 of the 200 that ParseText allows, and an
// over-deep tree fails here with the pointer of the object.
constexpr int kMaxDepth = 64;
// Shared by the whole tree of includes, not granted to each file. It is also what ends a file that
// includes itself, since an include does not raise the object depth.
constexpr int kMaxIncludes = 32;

// What the parse functions need to know about the file they are in. An included file gets a Ctx of
// its own, so messages and relative paths follow that file.
struct Ctx {
    // Prefix of error messages and of each binding's source.
    std::string file;
    // Folder that includes are resolved against, without a trailing slash.
    std::string dir;
    // Includes opened so far, carried into a nested file and back out again.
    int includes = 0;
};

// Ends the parse, so callers need no else branch after it. The pointer of the document itself is
// the empty string, which is shown as "/": a bad name might give "assets/main.json:
// /objects/0/name: expected a text".
[[noreturn]] void Fail(const Ctx& c, const std::string& where, const std::string& what) {
    throw SceneFileError(c.file + ": " + (where.empty() ? "/" : where) + ": " + what);
}

// Converts a zero-based byte offset to a one-based line and column by counting newlines before it.
// In a text that starts with a brace, a newline and a space, offset 3 gives "2:2". Columns count
// bytes, so a two-byte UTF-8 letter advances the column by two. An offset past the end stops at
// the end.
std::string LineCol(const std::string& text, size_t byte) {
    size_t line = 1, col = 1;
    for (size_t i = 0; i < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            col = 1;
        } else {
            ++col;
        }
    }
    return std::to_string(line) + ":" + std::to_string(col);
}

Json ParseText(const std::string& text, const std::string& file) {
    try {
        // The callback bounds nesting so that a broken file cannot exhaust the stack.
        return Json::parse(text, [&](int depth, Json::parse_event_t, Json&) {
            // This exception is not one of the JSON library's own, so it passes both catch clauses
            // below and reaches the caller as it is.
            if (depth > 200) throw SceneFileError(file + ": nested too deeply");
            return true;
        });
    } catch (const Json::parse_error& e) {
        // The library counts bytes from 1 and uses 0 when it has no position, while LineCol wants
        // an offset from 0. Without the test, 0 would wrap to a huge size_t.
        size_t at = e.byte > 0 ? e.byte - 1 : 0;
        std::string msg = e.what();
        auto p = msg.find("syntax error");
        // The library's message opens with its own error code and position. Cutting to "syntax
        // error" leaves one position in the message, the one from LineCol; a message without those
        // words is kept whole.
        if (p != std::string::npos) msg = msg.substr(p);
        throw SceneFileError(file + ":" + LineCol(text, at) + ": " + msg);
    } catch (const Json::out_of_range& e) {
        // A number too large for a double (1e999) is out of range, not a
        // syntax error, but just as much a broken file.
        throw SceneFileError(file + ": " + e.what());
    }
}

// Our scenes are a few hundred kilobytes; a bigger file is broken.
constexpr size_t kMaxSceneBytes = 8u << 20;

std::string ReadFile(const std::string& path) {
    // A regular file only, read without blocking (a FIFO in the assets must
    // not hang start-up). Assets are never on the swappable data disk.
    PosixFileSystem disk;
    std::optional<std::string> text = disk.Read(path, kMaxSceneBytes);
    if (!text) {
        // Only picks the wording: a regular file that gave no text was unreadable or over the
        // limit, anything else was not a file to begin with.
        bool big = disk.IsRegularFile(path);
        throw SceneFileError(path + (big ? ": cannot be read, or larger than 8 MiB" : ": cannot be read (not a regular file)"));
    }
    return std::move(*text);
}

// Accepts whole and fractional JSON numbers alike. The value checkers below follow the same
// pattern: test the JSON type first, so that the library's own type exception, which knows neither
// file nor place, is not what the user sees.
float Num(const Ctx& c, const Json& j, const std::string& where) {
    if (!j.is_number()) Fail(c, where, "expected a number");
    return j.get<float>();
}
bool Bool(const Ctx& c, const Json& j, const std::string& where) {
    if (!j.is_boolean()) Fail(c, where, "expected true or false");
    return j.get<bool>();
}
std::string Str(const Ctx& c, const Json& j, const std::string& where) {
    if (!j.is_string()) Fail(c, where, "expected a text");
    return j.get<std::string>();
}
Vec2 V2(const Ctx& c, const Json& j, const std::string& where) {
    if (!j.is_array() || j.size() != 2) Fail(c, where, "expected [x, y]");
    // Braces evaluate left to right, so with two bad elements the first is the one reported. The
    // element's index goes into the pointer, as in "/objects/0/rect/pos/1".
    return {Num(c, j[0], where + "/0"), Num(c, j[1], where + "/1")};
}
Vec3 V3(const Ctx& c, const Json& j, const std::string& where) {
    if (!j.is_array() || j.size() != 3) Fail(c, where, "expected [x, y, z]");
    return {Num(c, j[0], where + "/0"), Num(c, j[1], where + "/1"), Num(c, j[2], where + "/2")};
}
Color Col(const Ctx& c, const Json& j, const std::string& where) {
    Color out;
    if (!ParseColor(Str(c, j, where), out)) Fail(c, where, "expected a colour like #rrggbb");
    return out;
}
// Turns a misspelt key into an error instead of a silently ignored setting. It also insists on an
// object, which lets callers go on to look up keys in j without testing its type again. A new key
// in the format has to be added to the list at the call as well as being read.
void CheckKeys(const Ctx& c, const Json& j, const std::string& where, std::initializer_list<const char*> keys) {
    if (!j.is_object()) Fail(c, where, "expected an object");
    for (auto& [k, v] : j.items()) {
        bool known = false;
        for (const char* key : keys) known = known || k == key;
        if (!known) Fail(c, where + "/" + k, "unknown key");
    }
}

// Builds one binding from its object form. It serves the entries of an onClick list and the short
// form written straight into a button, which ParseObject strips of its button-only keys first.
Binding ParseBinding(const Ctx& c, const Json& j, const std::string& w) {
    CheckKeys(c, j, w, {"call", "arg", "target"});
    Binding b;
    // Kept so that CheckObjectBindings, which runs long after the JSON is gone, can still point at
    // the place in the file.
    b.source = c.file + ": " + w;
    // The JSON is const here, and reading a missing key of a const object is not allowed, so each
    // lookup in this file follows a test that the key exists.
    if (!j.contains("call")) Fail(c, w, "a binding needs \"call\"");
    b.call = Str(c, j["call"], w + "/call");
    if (j.contains("arg")) {
        // Goes by how the number is written: 5 passes, 5.0 is a float and is refused.
        if (!j["arg"].is_number_integer()) Fail(c, w + "/arg", "expected a whole number");
        auto v = j["arg"].get<int64_t>();
        // Tested while still 64 bits wide. Narrowing first would let 4294967297 turn into 1 and
        // pass.
        if (v < -1000000 || v > 1000000) Fail(c, w + "/arg", "out of range");
        b.arg = int(v);
    }
    if (j.contains("target")) b.target = Str(c, j["target"], w + "/target");
    return b;
}

// "key": "main", "back" or both in a list: which key presses the button.
void ParseButtonKeys(const Ctx& c, const Json& j, const std::string& w, Button& b) {
    // A single value is wrapped in a list so that one loop handles both forms. Error pointers
    // still follow what the file says: the index is added only when the file itself had a list.
    // The flags are only ever set, so naming a key twice changes nothing.
    Json list = j.is_array() ? j : Json::array({j});
    if (list.empty()) Fail(c, w, "expected \"main\", \"back\" or a list of them");
    for (size_t i = 0; i < list.size(); ++i) {
        std::string k = Str(c, list[i], j.is_array() ? w + "/" + std::to_string(i) : w);
        if (k == "main") b.mainKey = true;
        else if (k == "back") b.backKey = true;
        else Fail(c, j.is_array() ? w + "/" + std::to_string(i) : w, "expected \"main\" or \"back\"");
    }
}

// Declared ahead because ParseObject needs it for children and includes, while its body calls
// ParseObject.
void ParseObjects(Ctx& c, const Json& arr, const std::string& where, Object* parent, int depth);

// Reads one entry of an object list and hangs the result under parent. An entry is either an
// include, which puts the objects of another file in its place, or an object that is filled in
// completely and then attached before its children are read. Optional parts such as the label or
// camera exist only if their key is present, and keys left out keep the defaults of the type.
void ParseObject(Ctx& c, const Json& j, const std::string& w, Object* parent, int depth) {
    if (depth > kMaxDepth) Fail(c, w, "objects nested too deeply");
    if (j.is_object() && j.contains("include")) {
        // An include stands alone: a position or even a comment beside it is an unknown key.
        CheckKeys(c, j, w, {"include"});
        std::string rel = Str(c, j["include"], w + "/include");
        // The test for ".." is on plain text, so a file called "a..b.json" is refused too.
        if (rel.empty() || rel[0] == '/' || rel.find("..") != std::string::npos)
            Fail(c, w + "/include", "must name a file below this one's folder");
        // Counted before the file is opened, so the 33rd include fails without being read.
        if (++c.includes > kMaxIncludes) Fail(c, w + "/include", "too many includes");
        std::string path = c.dir + "/" + rel;
        // Includes inside the included file are resolved against its own folder: from dir
        // "assets", "ui/menu.json" gives the path "assets/ui/menu.json" and the new dir
        // "assets/ui". The path has at least the slash joined in above, so rfind finds one.
        Ctx sub{path, path.substr(0, path.rfind('/')), c.includes};
        std::string text = ReadFile(path);
        Json doc = ParseText(text, path);
        CheckKeys(sub, doc, "", {"objects"});
        if (!doc.contains("objects")) Fail(sub, "", "an included file needs \"objects\"");
        // Same parent and same depth: the included objects become siblings of the entries around
        // the include, with no object added to hold them.
        ParseObjects(sub, doc["objects"], "/objects", parent, depth);
        // Without handing the count back, each sibling include would start from the old number and
        // the limit would hold per branch, not for the whole scene.
        c.includes = sub.includes;
        return;
    }
    CheckKeys(c, j, w,
              {"name", "active", "tag", "position", "rotation", "scale", "rect", "label", "picture", "button",
               "scroll", "camera", "figure", "lid", "script", "fields", "children", "comment"});
    auto o = std::make_unique<Object>(j.contains("name") ? Str(c, j["name"], w + "/name") : "Object");
    if (o->name.find('/') != std::string::npos || o->name.find('[') != std::string::npos || o->name.empty() ||
        o->name[0] == '#')
        Fail(c, w + "/name", "a name may not be empty, start with # or hold / or [");
    if (j.contains("active")) o->SetActive(Bool(c, j["active"], w + "/active"));
    if (j.contains("tag")) o->tag = Str(c, j["tag"], w + "/tag");
    if (j.contains("position")) o->localPosition = V3(c, j["position"], w + "/position");
    if (j.contains("rotation")) {
        Vec3 e = V3(c, j["rotation"], w + "/rotation");
        o->localRotation = Quat::Euler(e.x, e.y, e.z);
    }
    if (j.contains("scale")) {
        if (j["scale"].is_number()) {
            float s = Num(c, j["scale"], w + "/scale");
            o->localScale = {s, s, s};
        } else {
            o->localScale = V3(c, j["scale"], w + "/scale");
        }
    }
    if (j.contains("rect")) {
        const Json& r = j["rect"];
        std::string rw = w + "/rect";
        CheckKeys(c, r, rw, {"anchorMin", "anchorMax", "anchor", "pivot", "pos", "size", "stretch", "compact"});
        // The mere presence of "rect" makes this a UI object, even if it is empty.
        o->isUI = true;
        // Writes only the fields that are named, which lets the compact rectangle reuse it on a
        // copy. The order decides who wins: "anchor" sets both corners, anchorMin and anchorMax
        // then override one each, and stretch replaces both and zeroes the size. An explicit size
        // is read last and so survives stretch. For example, anchor [0.5, 0.5] with anchorMax [1,
        // 0.5] gives the corners (0.5, 0.5) and (1, 0.5).
        auto read = [&](const Json& r, const std::string& rw, RectTransform& t) {
            if (r.contains("anchor")) t.anchorMin = t.anchorMax = V2(c, r["anchor"], rw + "/anchor");
            if (r.contains("anchorMin")) t.anchorMin = V2(c, r["anchorMin"], rw + "/anchorMin");
            if (r.contains("anchorMax")) t.anchorMax = V2(c, r["anchorMax"], rw + "/anchorMax");
            if (r.contains("stretch") && Bool(c, r["stretch"], rw + "/stretch")) {
                t.anchorMin = {0, 0};
                t.anchorMax = {1, 1};
                t.size = {0, 0};
            }
            if (r.contains("pivot")) t.pivot = V2(c, r["pivot"], rw + "/pivot");
            if (r.contains("pos")) t.pos = V2(c, r["pos"], rw + "/pos");
            if (r.contains("size")) t.size = V2(c, r["size"], rw + "/size");
        };
        read(r, rw, o->rect);
        // The compact canvas's rectangle: what it names replaces the same
        // fields of the rectangle above.
        if (r.contains("compact")) {
            const Json& k = r["compact"];
            std::string kw = rw + "/compact";
            if (!k.is_object()) Fail(c, kw, "must be an object");
            CheckKeys(c, k, kw, {"anchorMin", "anchorMax", "anchor", "pivot", "pos", "size", "stretch"});
            // Starts from the finished normal rectangle, so this has to follow the read above.
            // With pos [10, 0] and size [200, 50] above and only size [120, 40] here, the compact
            // rectangle keeps pos [10, 0].
            RectTransform t = o->rect;
            read(k, kw, t);
            o->compactRect = t;
        }
    }
    if (j.contains("label")) {
        const Json& l = j["label"];
        std::string lw = w + "/label";
        CheckKeys(c, l, lw, {"text", "size", "color", "align", "bold", "wrap", "outline", "shadow"});
        o->label = std::make_unique<Label>();
        if (l.contains("text")) o->label->text = Str(c, l["text"], lw + "/text");
        if (l.contains("size")) o->label->fontSize = Num(c, l["size"], lw + "/size");
        if (l.contains("color")) o->label->color = Col(c, l["color"], lw + "/color");
        if (l.contains("bold")) o->label->bold = Bool(c, l["bold"], lw + "/bold");
        if (l.contains("wrap")) o->label->wrap = Bool(c, l["wrap"], lw + "/wrap");
        if (l.contains("outline")) {
            const Json& e = l["outline"];
            std::string ew = lw + "/outline";
            CheckKeys(c, e, ew, {"width", "color"});
            if (e.contains("width")) o->label->outline = Num(c, e["width"], ew + "/width");
            if (e.contains("color")) o->label->outlineColor = Col(c, e["color"], ew + "/color");
            if (o->label->outline < 0) Fail(c, ew + "/width", "an outline's width is 0 or more");
        }
        if (l.contains("shadow")) {
            const Json& e = l["shadow"];
            std::string ew = lw + "/shadow";
            CheckKeys(c, e, ew, {"offset", "blur", "color"});
            // Writing "shadow" at all switches to this dark, half-opaque colour; it has to be set
            // before "color" is read, or it would overwrite the file's choice.
            o->label->shadowColor = Color{0.02f, 0.02f, 0.08f, 0.5f};
            if (e.contains("offset")) o->label->shadowOffset = V2(c, e["offset"], ew + "/offset");
            if (e.contains("blur")) o->label->shadowBlur = Num(c, e["blur"], ew + "/blur");
            if (e.contains("color")) o->label->shadowColor = Col(c, e["color"], ew + "/color");
            if (o->label->shadowBlur < 0) Fail(c, ew + "/blur", "a shadow's blur is 0 or more");
        }
        if (l.contains("align")) {
            std::string a = Str(c, l["align"], lw + "/align");
            if (a == "left")
                o->label->align = Align::Left;
            else if (a == "center")
                o->label->align = Align::Center;
            else if (a == "right")
                o->label->align = Align::Right;
            else
                Fail(c, lw + "/align", "expected left, center or right");
        }
    }
    if (j.contains("picture")) {
        const Json& p = j["picture"];
        std::string pw = w + "/picture";
        CheckKeys(c, p, pw, {"image", "color", "corner", "raycast"});
        o->picture = std::make_unique<Picture>();
        if (p.contains("image")) o->picture->image = Str(c, p["image"], pw + "/image");
        if (p.contains("color")) o->picture->color = Col(c, p["color"], pw + "/color");
        if (p.contains("corner")) o->picture->corner = Num(c, p["corner"], pw + "/corner");
        if (p.contains("raycast")) o->picture->raycast = Bool(c, p["raycast"], pw + "/raycast");
    }
    if (j.contains("button")) {
        const Json& b = j["button"];
        std::string bw = w + "/button";
        o->button = std::make_unique<Button>();
        // Tells the button's forms apart. "onClick" is tested first, so a button with both
        // "onClick" and "call" fails in CheckKeys on "call" instead of losing one of them.
        if (b.is_object() && b.contains("onClick")) {
            CheckKeys(c, b, bw, {"onClick", "interactable", "key"});
            if (!b["onClick"].is_array()) Fail(c, bw + "/onClick", "expected a list of bindings");
            for (size_t i = 0; i < b["onClick"].size(); ++i)
                o->button->onClick.push_back(ParseBinding(c, b["onClick"][i], bw + "/onClick/" + std::to_string(i)));
        } else if (b.is_object() && b.contains("call")) {
            // In the short form the button and its binding share one object. ParseBinding rejects
            // keys it does not know, so those that belong to the button are taken out of a copy;
            // "key" is read from the untouched original further down.
            Json copy = b;
            bool inter = true;
            if (copy.contains("interactable")) {
                inter = Bool(c, copy["interactable"], bw + "/interactable");
                copy.erase("interactable");
            }
            copy.erase("key");
            o->button->onClick.push_back(ParseBinding(c, copy, bw));
            o->button->interactable = inter;
        } else {
            CheckKeys(c, b, bw, {"interactable", "key"});
        }
        if (b.is_object() && b.contains("onClick") && b.contains("interactable"))
            o->button->interactable = Bool(c, b["interactable"], bw + "/interactable");
        if (b.is_object() && b.contains("key")) ParseButtonKeys(c, b["key"], bw + "/key", *o->button);
    }
    if (j.contains("scroll")) {
        CheckKeys(c, j["scroll"], w + "/scroll", {"vertical"});
        o->scroll = std::make_unique<ScrollList>();
        if (j["scroll"].contains("vertical")) o->scroll->vertical = Bool(c, j["scroll"]["vertical"], w + "/scroll/vertical");
    }
    if (j.contains("camera")) {
        const Json& cam = j["camera"];
        CheckKeys(c, cam, w + "/camera", {"fov", "lookAt", "enabled"});
        o->camera = std::make_unique<Camera>();
        if (cam.contains("fov")) o->camera->fov = Num(c, cam["fov"], w + "/camera/fov");
        if (cam.contains("enabled")) o->camera->enabled = Bool(c, cam["enabled"], w + "/camera/enabled");
        if (cam.contains("lookAt")) {
            o->camera->lookAt = V3(c, cam["lookAt"], w + "/camera/lookAt");
            // A flag of its own, because [0, 0, 0] is a valid point to look at and could not be
            // told from "not given".
            o->camera->hasLookAt = true;
        }
    }
    if (j.contains("figure")) {
        const Json& f = j["figure"];
        CheckKeys(c, f, w + "/figure", {"model", "face", "animation"});
        o->figure = std::make_unique<FigureControl>();
        if (f.contains("model")) o->figure->model = int(Num(c, f["model"], w + "/figure/model"));
        if (f.contains("face")) o->figure->face = int(Num(c, f["face"], w + "/figure/face"));
        if (f.contains("animation")) o->figure->animation = int(Num(c, f["animation"], w + "/figure/animation"));
    }
    if (j.contains("lid")) {
        const Json& l = j["lid"];
        CheckKeys(c, l, w + "/lid", {"rate", "openAngle"});
        o->lid = std::make_unique<ChestLid>();
        if (l.contains("rate")) o->lid->turningRate = Num(c, l["rate"], w + "/lid/rate");
        // The file gives a single angle; the lid turns about its x axis.
        if (l.contains("openAngle"))
            o->lid->openPose = Quat::AngleAxis(Num(c, l["openAngle"], w + "/lid/openAngle"), {1, 0, 0});
    }
    if (j.contains("script")) o->scriptName = Str(c, j["script"], w + "/script");
    if (j.contains("fields")) {
        if (!j["fields"].is_object()) Fail(c, w + "/fields", "expected an object");
        // Kept as JSON text for whoever attaches the script. Only the outer object is checked
        // here, so a wrong field name or type inside it does not show up in this parse.
        o->scriptFields = j["fields"].dump();
    }
    // Ownership passes to the parent and o is empty from here on, so the children are attached
    // through the raw pointer.
    Object* raw = parent->AddChild(std::move(o));
    if (j.contains("children")) ParseObjects(c, j["children"], w + "/children", raw, depth + 1);
}

void ParseObjects(Ctx& c, const Json& arr, const std::string& where, Object* parent, int depth) {
    if (!arr.is_array()) Fail(c, where, "expected a list of objects");
    for (size_t i = 0; i < arr.size(); ++i) ParseObject(c, arr[i], where + "/" + std::to_string(i), parent, depth);
}

}  // namespace

// Returns false without touching out if the text is not a colour, and leaves the error message to
// the caller. Both letter cases are accepted.
bool ParseColor(const std::string& s, Color& out) {
    if (s.empty() || s[0] != '#') return false;
    auto hex = [](char ch) -> int {
        if (ch >= '0' && ch <= '9') return ch - '0';
        if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
        if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
        return -1;
    };
    std::string h = s.substr(1);
    // Doubles each digit of the short form: "#f80" becomes "ff8800", that is 1, 0.533 and 0.
    if (h.size() == 3) h = {h[0], h[0], h[1], h[1], h[2], h[2]};
    if (h.size() != 6 && h.size() != 8) return false;
    // The fourth value stays 1 for six digits, so a colour without alpha is opaque.
    float v[4] = {1, 1, 1, 1};
    for (size_t i = 0; i < h.size() / 2; ++i) {
        int a = hex(h[2 * i]), b = hex(h[2 * i + 1]);
        // Has to come before the digits are combined: "fg" would otherwise give 15 * 16 - 1 = 239
        // and look like a valid byte.
        if (a < 0 || b < 0) return false;
        v[i] = float(a * 16 + b) / 255.0f;
    }
    out = {v[0], v[1], v[2], v[3]};
    return true;
}

// Reads the top level in a fixed order rather than the order of the file, so a scene may put "sky"
// before "skies". Included files do not pass through here; ParseObject allows them nothing but
// "objects".
std::unique_ptr<Scene> ParseSceneText(const std::string& text, const std::string& name, const std::string& dir) {
    Ctx c{name, dir, 0};
    Json doc = ParseText(text, name);
    CheckKeys(c, doc, "", {"scene", "reference", "clips", "skies", "sky", "objects", "comment"});
    auto scene = std::make_unique<Scene>(doc.contains("scene") ? Str(c, doc["scene"], "/scene") : name);
    if (doc.contains("reference")) {
        Vec2 r = V2(c, doc["reference"], "/reference");
        // Refuses everything below 1, so 0.5 fails just as 0 and -1 do.
        if (!(r.x >= 1 && r.y >= 1)) Fail(c, "/reference", "must be positive");
        scene->refWidth = r.x;
        scene->refHeight = r.y;
    }
    if (doc.contains("clips")) {
        if (!doc["clips"].is_array()) Fail(c, "/clips", "expected a list");
        for (size_t i = 0; i < doc["clips"].size(); ++i) {
            const Json& cl = doc["clips"][i];
            std::string w = "/clips/" + std::to_string(i);
            CheckKeys(c, cl, w, {"name", "recipe", "music"});
            auto clip = std::make_unique<AudioClip>();
            // A missing name turns into JSON null, which Str rejects, so the required key needs no
            // check of its own.
            clip->name = Str(c, cl.value("name", Json()), w + "/name");
            clip->recipe = cl.contains("recipe") ? Str(c, cl["recipe"], w + "/recipe") : clip->name;
            if (cl.contains("music")) clip->music = Bool(c, cl["music"], w + "/music");
            // Copied first because the right side of the assignment is evaluated before the index:
            // clip would already be empty when its name was needed. A later clip of the same name
            // replaces the earlier one.
            std::string n = clip->name;
            scene->clips[n] = std::move(clip);
        }
    }
    if (doc.contains("skies")) {
        if (!doc["skies"].is_array()) Fail(c, "/skies", "expected a list");
        for (size_t i = 0; i < doc["skies"].size(); ++i) {
            const Json& s = doc["skies"][i];
            std::string w = "/skies/" + std::to_string(i);
            CheckKeys(c, s, w, {"name", "style", "top", "horizon", "ground"});
            Sky sky;
            sky.name = Str(c, s.value("name", Json()), w + "/name");
            if (s.contains("style")) sky.style = Str(c, s["style"], w + "/style");
            if (s.contains("top")) sky.top = Col(c, s["top"], w + "/top");
            if (s.contains("horizon")) sky.horizon = Col(c, s["horizon"], w + "/horizon");
            if (s.contains("ground")) sky.ground = Col(c, s["ground"], w + "/ground");
            std::string n = sky.name;
            scene->skies[n] = sky;
        }
    }
    // Top-level objects have depth 0, so kMaxDepth allows 64 levels of children beneath them.
    if (doc.contains("objects")) ParseObjects(c, doc["objects"], "/objects", scene->Root(), 0);
    if (doc.contains("sky")) {
        std::string s = Str(c, doc["sky"], "/sky");
        // Looked up after the skies are stored, so that one declared in this file can be found.
        scene->sky = scene->SkyByName(s);
        if (!scene->sky) Fail(c, "/sky", "no sky named " + s);
    }
    return scene;
}

namespace {
// Checks the bindings of one object, then those of its children, and throws at the first bad one.
void CheckObjectBindings(Object* o, const Operations& ops) {
    if (o->button) {
        for (const Binding& b : o->button->onClick) {
            // The key at fault; a binding made in code is named by its button.
            auto fail = [&](const char* key, const std::string& why) {
                throw SceneFileError(b.source.empty() ? "button " + o->Path() + ": " + why
                                                      : b.source + key + ": " + why);
            };
            bool engineAction = b.call == "Hide" || b.call == "Show";
            std::string why = ops.Check(b.call, b.arg);
            // Blames the most exact key it can: the call if no such operation is registered, the
            // number if the operation exists and one was given, otherwise the binding as a whole.
            // Hide and Show are exempt from the lookup, so a complaint about them does not land on
            // "/call".
            if (!why.empty()) fail(!engineAction && !ops.Find(b.call) ? "/call" : b.arg ? "/arg" : "", why);
            // Targets are looked up from the button's own object. An empty one is accepted, and
            // those of other operations are not examined here.
            if (engineAction && !b.target.empty() && !o->Find(b.target))
                fail("/target", b.call + " finds no object at " + b.target);
        }
    }
    for (size_t i = 0; i < o->ChildCount(); ++i) CheckObjectBindings(o->Child(i), ops);
}
}  // namespace

void CheckBindings(Scene& scene, const Operations& ops) { CheckObjectBindings(scene.Root(), ops); }

std::unique_ptr<Scene> LoadSceneFile(const std::string& path) {
    std::string text = ReadFile(path);
    auto slash = path.rfind('/');
    // A path without a slash uses ".", so its includes are looked for in the working directory.
    // The full path serves as the name and thus appears in messages.
    return ParseSceneText(text, path, slash == std::string::npos ? "." : path.substr(0, slash));
}

}  // namespace platform
