// Finding a kit control on a model: on the object itself, else on the first
// part below it that carries one (a chest's lid is usually a child part).
#pragma once
#include "platform/object.h"

namespace presentation {

inline platform::FigureControl* FigureOf(platform::Object* o) {
    if (!o) return nullptr;
    if (o->figure) return o->figure.get();
    platform::Object* part = o->FindInDescendants([](platform::Object* c) { return c->figure != nullptr; });
    return part ? part->figure.get() : nullptr;
}

inline platform::ChestLid* LidOf(platform::Object* o) {
    if (!o) return nullptr;
    if (o->lid) return o->lid.get();
    platform::Object* part = o->FindInDescendants([](platform::Object* c) { return c->lid != nullptr; });
    return part ? part->lid.get() : nullptr;
}

}  // namespace presentation
