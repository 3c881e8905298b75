// A scene: the object tree, its one audio source, its sound clips and sky
// backdrops, and the callbacks its scripts registered. Scenes are built from
// scene files (scene_file.h) and driven by the Engine's frame loop.
#pragma once
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/object.h"
#include "platform/time.h"

namespace platform {

// What a script's per-frame work is told when it runs only while its object
// is shown (UpdateList::AddWhileShown).
struct ShownFrame {
    // Game time since its last run, in seconds: this frame's time while it
    // stays shown; once shown again, the frames it was hidden as well.
    float elapsed = 0;
    // Its first run after a frame in which it was hidden, or its first run.
    bool shownAgain = false;
};

// The update phase's callbacks, run in the order they were added. A deque of
// entries, so that a callback may add another while the frame runs them in
// place (it runs from the next frame).
class UpdateList {
public:
    // Run every frame.
    void push_back(std::function<void()> fn);
    // Run in its place among the others, but only in frames in which `owner`
    // is shown (active in the hierarchy): a hidden screen's spinning and
    // pulsing pictures cost nothing while nobody can see them. The owner
    // must live as long as the scene (the object the script is attached to).
    void AddWhileShown(Object* owner, std::function<void(const ShownFrame&)> fn);
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    // The update phase of one frame of `scene` whose game time is `gameDt`.
    void Run(Scene& scene, Flicks gameDt);

private:
    struct Entry {
        size_t index = 0;
        Object* owner = nullptr;  // nullptr: every frame
        std::function<void()> every;
        std::function<void(const ShownFrame&)> whileShown;
        Flicks lastClock = 0;
        uint64_t lastPhase = 0;
        bool ran = false;
    };
    void Call(Entry& e);
    std::deque<Entry> entries_;  // where they live (a deque: they stay put)
    std::vector<Entry*> all_;    // the same in order, for a quick walk
    // The entries to run while nothing is shown or hidden, kept for as long
    // as the scene's ShownVersion and the entry count stay what they were.
    std::vector<Entry*> due_;
    uint64_t dueVersion_ = 0;
    size_t dueCount_ = 0;
    bool dueValid_ = false;
    Flicks clock_ = 0;    // the game time of every update phase run so far
    uint64_t phase_ = 0;  // update phases run so far
};

struct Sky {
    std::string name;   // the field name, e.g. skybox3
    Color top{0.4f, 0.6f, 1, 1};
    Color horizon{0.9f, 0.95f, 1, 1};
    Color ground{0.5f, 0.7f, 0.4f, 1};
    std::string style;  // a look the renderer knows: "day", "sunset", "night", "storm", ...
};

class Scene {
public:
    explicit Scene(std::string name);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& Name() const { return name_; }
    Object* Root() { return root_.get(); }

    // Path: object names joined by "/", from a top-level object. A segment
    // may be "name" (first child of that name), "name[k]" (the k-th child of
    // that name, from 0) or "#k" (the child at position k).
    Object* Find(const std::string& path);

    // A free-standing copy of `templ` at the scene root, at a world position
    // and orientation. Components are copied; scripts are not.
    Object* Clone(const Object* templ, Vec3 position, Quat rotation);
    Object* Clone(const Object* templ, Object* parent);  // keeps local values
    // Makes `existing` what Clone(templ, its parent) would make, in its
    // place, reusing its objects: a long list rebuilt without freeing and
    // allocating every entry. Only when both subtrees have the same names
    // and shape; false (nothing changed) otherwise. Its scripts stay: the
    // caller sets them as it would on a fresh copy.
    bool CloneOver(const Object* templ, Object* existing);
    // Removes and frees an object with its subtree.
    void Destroy(Object* o);

    AudioSource audio;
    std::map<std::string, std::unique_ptr<AudioClip>> clips;
    const AudioClip* Clip(const std::string& name) const;

    std::map<std::string, Sky> skies;
    const Sky* sky = nullptr;  // the backdrop drawn now
    void SetSky(const Sky* s);
    const Sky* SkyByName(const std::string& name) const;

    // Callbacks of this scene's scripts. A deque, so that a callback may add
    // another while the frame runs them in place (it runs from the next frame).
    std::deque<std::function<void()>> onStart, onLateUpdate;
    UpdateList onUpdate;
    bool started = false;

    // Reference resolution of the UI.
    float refWidth = 1280, refHeight = 720;

    // Objects reported as screens in events (their tag is the name).
    void ForEach(const std::function<void(Object*)>& fn);

    // Changes whenever an object joins or leaves the tree (unique across all
    // scenes of the process), so the engine can keep lists of objects with a
    // given component without walking the tree every frame. A component put
    // on an object already in the tree is seen at the next such change.
    uint64_t StructureVersion() const { return structureVersion_; }
    void TouchStructure();
    // Lists of shown objects (the update phase's, the engine's lids) are kept
    // until this changes: whenever a watched object or one of its ancestors
    // is shown or hidden, or anything joins or leaves the tree (unique
    // across all scenes). WatchShown marks `o` and its ancestors as watched
    // and tells whether `o` is shown; a list calls it for each of its
    // objects whenever it is made again (a change of parents marks nothing
    // new, but it changes the version).
    uint64_t ShownVersion() const { return shownVersion_; }
    void TouchShown();
    bool WatchShown(Object* o);

private:
    std::string name_;
    std::unique_ptr<Object> root_;
    uint64_t structureVersion_ = 0;
    uint64_t shownVersion_ = 0;
};

}  // namespace platform
