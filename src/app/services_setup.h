// The platform services' part of the composition root: our local
// game-services and rewarded-ad clients, installed for every engine, and the
// command-line settings that shape them (--signin, --services-fail,
// --services-latency, --services-timeout, --saved-games-dir, --ad, --server,
// --server-ca).
#pragma once
#include "platform/host.h"
#include "platform/local/local_ads.h"
#include "platform/local/local_services.h"
#include "platform/remote/remote_services.h"
#include "platform/remote/transfer_screen.h"

namespace app {

platform::local::LocalGameServices& LocalServices();
platform::local::LocalAds& LocalAdClient();
// Our game server's client, in use when --server (or CHIBICUP_SERVER) names one.
platform::remote::RemoteGameServices& RemoteServices();
// "Move progress to another device", and its row on the settings screen.
platform::remote::TransferScreen& MoveProgressScreen();
void AddMoveProgressRow();
// The cloud copy's state row and its kept versions in the restore list.
void AddCloudRows();
// Whether this run plays against the game server.
bool UsingServer();

// The window's and the browser's play: real time, so the game server's
// answers come when they come and no frame waits for them.
void PlayServicesInRealTime();

// Another device's account was taken over (a transfer code redeemed): the
// save file is kept aside, and the next start reads that account's cloud
// copy instead of this device's record. The game then starts again.
void OnAccountMoved();

// Back to a freshly started app, for every process-wide holder of the game:
// GooglePlayManager, AdManager, SceneLoader, both local clients (signed out,
// nothing pending) and the flow's record and battle slots. Every start of
// the game (sessions, restarts, the monkey) and every test uses this one.
void ResetProcessState();
// Applies the services options of a parsed command line (sessions do this
// in their setup; the windowed game calls it once before its first frame).
void ApplyServicesOptions(const platform::Options& opts);

}  // namespace app
