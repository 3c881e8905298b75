// "Report a problem": one tar file holding the latest journal, Save.data,
// Settings.json, the unreadable files the game kept aside, and a text with
// the version, the system and the last 200 log lines. Nothing else from the
// machine goes in.
#pragma once
#include <string>
#include <vector>

#include "platform/host.h"

namespace app {

struct ProblemReport {
    std::string bytes;               // the tar archive
    std::vector<std::string> files;  // the names inside, in order
};

// Gathers the report of the data folder `data`.
ProblemReport MakeProblemReport(const std::string& data, const std::string& version);

// --report FILE: writes the report of the data folder and says what it holds.
int WriteProblemReport(const platform::Options& opts);

// "Report a problem" on the settings screen: the report goes to Reports/ in
// the data folder (or downloads in the browser), and the screen says where
// and what it holds.
void RegisterReportRow(platform::Engine& engine);

}  // namespace app
