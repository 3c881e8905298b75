// The platform services' part of the composition root: our local
// game-services and rewarded-ad clients, installed for every engine, and the
// command-line settings that shape them (--signin, --services-fail,
// --services-latency, --saved-games-dir, --ad).
#pragma once
#include "app/session.h"
#include "platform/local/local_ads.h"
#include "platform/local/local_services.h"

namespace app {

platform::local::LocalGameServices& LocalServices();
platform::local::LocalAds& LocalAdClient();

// Back to a freshly started app: GooglePlayManager, AdManager, SceneLoader
// and both clients (signed out, nothing pending).
void ResetServicesProcessState();
// Applies the services options of a parsed command line (sessions do this
// in their setup; the windowed game calls it once before its first frame).
void ApplyServicesOptions(const Options& opts);

}  // namespace app
