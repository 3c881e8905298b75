// Poses a figure placed directly in the scene (not cloned by a stand) once,
// at scene start.
#pragma once
#include "platform/kits.h"
#include "platform/object.h"

class QueryController {
public:
    int myAnimation = 4;
    int myFace = 0;
    platform::FigureControl* animator = nullptr;
    platform::FigureControl* face = nullptr;

    platform::Object* gameObject = nullptr;

    void Start();
    void Change();
};
