// The game as the composition root puts it together: its scripts and
// operations, its scene building and its additions to every host (options,
// dump fields, setup hooks, and in developers' builds the session commands).
// Every entry (main.cpp, tools, tests) runs this one `Game`.
#pragma once
#include "platform/headless/session.h"

namespace app {

const platform::Game& ChibiCup();

using platform::Options;
using platform::SessionError;

// A scripted session of this game (tests and tools).
class Session : public platform::headless::Session {
public:
    explicit Session(Options opts) : platform::headless::Session(std::move(opts), ChibiCup()) {}
};

}  // namespace app
