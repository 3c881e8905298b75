// A chest standing in the scene that opens and closes by itself every 3 s.
#pragma once
#include "platform/kits.h"
#include "platform/object.h"
#include "platform/sequence.h"

class ChestAnimator {
public:
    platform::ChestLid* chest = nullptr;

    platform::Object* gameObject = nullptr;

    void Start();
    platform::Sequence OpenAndClose();
};
