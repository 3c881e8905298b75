// The camera rig: one camera per child, camera index = child position, and
// exactly one of them draws at a time.
#pragma once
#include <vector>

#include "platform/object.h"

class CameraController {
public:
    std::vector<platform::Object*> cameras;  // the rig's children, in order
    static CameraController* singleton;

    platform::Object* gameObject = nullptr;  // the rig

    ~CameraController();
    void Start();
    void ChangeCamera(int cam);
    // Index of the camera drawing now, or -1.
    int Current() const;
};
