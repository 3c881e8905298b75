/*
 * Keeps one pointer per client, null until set; a setter swaps the pointer and deletes nothing.
 */
#include "platform/clients.h"

namespace platform {

namespace {
GameServicesClient* g_services = nullptr;
AdClient* g_ads = nullptr;
}  // namespace

GameServicesClient* Services() { return g_services; }
void SetServices(GameServicesClient* c) { g_services = c; }
AdClient* Ads() { return g_ads; }
void SetAds(AdClient* c) { g_ads = c; }

const char* ToString(ShowResult r) {
    switch (r) {
        case ShowResult::Failed: return "failed";
        case ShowResult::Skipped: return "skipped";
        case ShowResult::Finished: return "finished";
    }
    // Reached only by a value outside the enumerators, which then reads as a failure.
    return "failed";
}

}  // namespace platform
