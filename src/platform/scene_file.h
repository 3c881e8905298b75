// Scene files: scene content as JSON under assets/. A malformed file stops
// with a SceneFileError that names the file and the place in it (line and
// column for syntax, a JSON pointer for content).
//
// {
//   "scene": "Main", "reference": [1280, 720],
//   "clips":  [{"name": "menuSFX", "recipe": "click"}, {"name": "menuMusic", "recipe": "menu", "music": true}],
//   "skies":  [{"name": "skybox1", "style": "day", "top": "#4aa0ff", "horizon": "#dff1ff", "ground": "#7cc46a"}],
//   "sky": "skybox1",
//   "objects": [ OBJECT, ... ]
// }
// OBJECT: {"name", "active", "tag", "position": [x,y,z], "rotation": [x,y,z] (degrees),
//   "scale": s | [x,y,z], "rect": {"anchorMin", "anchorMax", "pivot", "pos", "size"} (UI),
//   "label": {"text", "size", "color", "align", "bold", "wrap"},
//   "picture": {"image", "color", "corner", "raycast"},
//   "button": {"call", "arg", "target"} | {"onClick": [BINDING...], "interactable"},
//   "scroll": {"vertical"}, "camera": {"fov", "lookAt", "enabled"}, "figure": {"model", "face"},
//   "lid": {"rate", "openAngle"}, "script": NAME, "fields": {...}, "children": [OBJECT...]}
// or {"include": "relative/file.json"}: that file's "objects" stand here.
#pragma once
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/operations.h"
#include "platform/scene.h"

namespace platform {

class SceneFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a scene file (and its includes) into a new scene. Scripts are not
// attached here: objects keep scriptName/scriptFields for the caller.
std::unique_ptr<Scene> LoadSceneFile(const std::string& path);
// The same from text; `name` is used in messages, `dir` resolves includes.
std::unique_ptr<Scene> ParseSceneText(const std::string& text, const std::string& name, const std::string& dir);

// Checks every button binding of a built scene against the operations its
// scripts registered: an unknown operation, a number where none is taken or
// one outside the operation's range, or a Hide/Show target that is not there
// is a SceneFileError naming the file and the JSON pointer of the binding.
// Done when the scene is built, so a broken file stops the start-up rather
// than a player's tap.
void CheckBindings(Scene& scene, const Operations& ops);

// "#rgb", "#rrggbb" or "#rrggbbaa".
bool ParseColor(const std::string& s, Color& out);

}  // namespace platform
