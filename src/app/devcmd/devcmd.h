// Developers' session commands: what testers and tools type into scripted
// sessions beyond the built-in ones (platform/headless/session.h), and the
// fields they add to `dump`. Player builds leave this folder out
// (CHIBI_DEV_TOOLS=OFF); the game plays the same without it.
#pragma once
#include "platform/headless/session.h"

namespace app {

// Commands and dump fields reach the game through the host; a command gets
// the session it runs in, which is a host.
using Session = platform::Host;
using platform::Options;
using platform::SessionError;
using platform::headless::CommandRegistry;
using platform::HostRegistry;

// All of this folder, in the order `--help` lists the commands.
void RegisterDevCommands();

void RegisterPresentationCommands();
void RegisterFlowCommands();
void RegisterServicesCommands();
void RegisterBattleCommands();
void RegisterWindowCommands();
void RegisterSettingsCommands();

}  // namespace app
