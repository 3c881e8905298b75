/*
 * Keeps a list of the rig's children and switches their cameras so that the chosen index draws.
 * Start fills the list, turns on the first child and publishes the singleton; ChangeCamera and
 * Current then work on that list.
 */
#include "presentation/camera_controller.h"

CameraController* CameraController::singleton = nullptr;

CameraController::~CameraController() {
    // Only the rig still registered clears the pointer, so destroying an older one leaves its
    // successor in place.
    if (singleton == this) singleton = nullptr;
}

void CameraController::Start() {
    cameras.clear();
    for (size_t i = 0; i < gameObject->ChildCount(); ++i) cameras.push_back(gameObject->Child(i));
    for (platform::Object* c : cameras)
        if (c->camera) c->camera->enabled = false;
    if (!cameras.empty()) cameras[0]->SetCameraEnabled(true);
    singleton = this;
}

void CameraController::ChangeCamera(int cam) {
    // Disable first, so that at no point two cameras draw.
    for (size_t i = 0; i < cameras.size(); ++i)
        if (int(i) != cam && cameras[i]->camera && cameras[i]->camera->enabled) cameras[i]->SetCameraEnabled(false);
    // An index outside the list turns nothing on, and the loop above has already disabled the
    // rest.
    if (cam >= 0 && size_t(cam) < cameras.size()) cameras[size_t(cam)]->SetCameraEnabled(true);
}

int CameraController::Current() const {
    for (size_t i = 0; i < cameras.size(); ++i)
        if (cameras[i]->camera && cameras[i]->camera->enabled) return int(i);
    return -1;
}
