// Screens drawn over the game by code (the settings screen, the clients'
// achievements, ad and transfer screens): plain scene UI objects added on top
// of the active scene, so the renderer draws them like any screen and a test
// or scripted session presses their buttons by path.
#pragma once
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

// The overlay by name at the root of the active scene, or nullptr.
Object* FindOverlay(const std::string& name);

}  // namespace platform
