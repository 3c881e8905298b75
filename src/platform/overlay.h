// Screens drawn over the game by code (the settings screen, the clients'
// achievements, ad and transfer screens): plain scene UI objects added on top
// of the active scene, so the renderer draws them like any screen and a test
// or scripted session presses their buttons by path.
#pragma once
#include <initializer_list>
#include <string>

#include "platform/object.h"
#include "platform/scene.h"

namespace platform {

// A full-screen layer at the top of the scene root, hidden until Show().
// Its tag reports it in `screen` events and dumps.
Object* MakeOverlay(Scene& scene, const std::string& name, const std::string& tag, Color dim);
void ShowOverlay(Object* overlay);

Object* AddBox(Object* parent, const std::string& name, Vec2 anchor, Vec2 size, const std::string& image, Color c);
Object* AddText(Object* parent, const std::string& name, Vec2 anchor, Vec2 size, const std::string& text,
                float fontSize, Color c, bool bold = false);
Object* AddButton(Object* parent, const std::string& name, Vec2 anchor, Vec2 size, const std::string& text,
                  const std::string& call);

// Where an element goes on the compact canvas (a phone): its anchor (both
// corners) and size there; its pivot and offset stay.
void PlaceCompact(Object* o, Vec2 anchor, Vec2 size);
// A panel that fills the compact canvas but for `margin` on every side, so
// what is anchored within it by fractions spreads over the phone's screen.
void FillCompact(Object* panel, float margin);
// One element's place on the compact canvas: the child by that name, its
// centre (in units of `unit`, below) and its size.
struct CompactSpot {
    const char* name;
    float x, y, w, h;
};
// A code-built screen's phone layout at once: the panel fills the compact
// canvas but for `margin`, and each named child takes its spot, the centre
// divided by `unit` (1 x 1 for fractions of the panel; the panel's size in
// reference pixels for spots measured in pixels). Names the panel lacks are
// passed over.
void PlaceAllCompact(Object* panel, float margin, std::initializer_list<CompactSpot> spots, Vec2 unit = {1, 1});

// The overlay by name at the root of the active scene, or nullptr.
Object* FindOverlay(const std::string& name);

}  // namespace platform
