// Each subsystem's additions to scripted sessions.
#include "app/session.h"

namespace app {

// These are declared by hand, so each signature must match its definition elsewhere or the link
// fails.
void RegisterPlatformSession();
void RegisterPresentationSession();
void RegisterFlowSession();
void RegisterServicesSession();
void RegisterBattleSession();
void RegisterReliabilitySession();
void RegisterWindowSession();

// Commands and options are appended to lists, so a second call would enter them twice.
void RegisterSessionExtensions() {
    RegisterPlatformSession();
    RegisterPresentationSession();
    RegisterFlowSession();
    RegisterServicesSession();
    RegisterBattleSession();
    RegisterReliabilitySession();
    RegisterWindowSession();
}

}  // namespace app
