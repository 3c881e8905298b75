// Each subsystem's additions to scripted sessions.
#include "app/session.h"

namespace app {

void RegisterPlatformSession();
void RegisterPresentationSession();
void RegisterFlowSession();
void RegisterServicesSession();

void RegisterSessionExtensions() {
    RegisterPlatformSession();
    RegisterPresentationSession();
    RegisterFlowSession();
    RegisterServicesSession();
}

}  // namespace app
