// The schema, one step a version. A step is never edited once released:
// a change is a new step at the end, so every database moves forward the
// same way at start.
#pragma once
#include <vector>

namespace chibiserver {
const std::vector<const char*>& sqliteMigrations();
const std::vector<const char*>& postgresMigrations();
}  // namespace chibiserver
