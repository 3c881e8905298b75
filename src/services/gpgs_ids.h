// The achievement identifiers issued by the game-services console, one per
// cup. Their values are build settings (CMake cache variables CHIBI_ACH_*,
// passed as compile definitions), so a release carries its console's ids
// without a code change.
#pragma once
#include <string_view>

#ifndef CHIBI_ACH_BEGINNER
#error "CHIBI_ACH_BEGINNER is a build setting (see CMakeLists.txt)"
#endif
#ifndef CHIBI_ACH_STANDARD
#error "CHIBI_ACH_STANDARD is a build setting (see CMakeLists.txt)"
#endif
#ifndef CHIBI_ACH_ADVANCED
#error "CHIBI_ACH_ADVANCED is a build setting (see CMakeLists.txt)"
#endif
#ifndef CHIBI_ACH_ELITE
#error "CHIBI_ACH_ELITE is a build setting (see CMakeLists.txt)"
#endif
#ifndef CHIBI_ACH_CHAOS
#error "CHIBI_ACH_CHAOS is a build setting (see CMakeLists.txt)"
#endif

struct GPGSIds {
    static constexpr const char* achievement_beginner_cup_cleared = CHIBI_ACH_BEGINNER;
    static constexpr const char* achievement_standard_cup_cleared = CHIBI_ACH_STANDARD;
    static constexpr const char* achievement_advanced_cup_cleared = CHIBI_ACH_ADVANCED;
    static constexpr const char* achievement_elite_cup_cleared = CHIBI_ACH_ELITE;
    static constexpr const char* achievement_chaos_cup_cleared = CHIBI_ACH_CHAOS;
};

// The console issues ids of 18 characters; anything else is a typo in the
// build settings.
static_assert(std::string_view(GPGSIds::achievement_beginner_cup_cleared).size() == 18);
static_assert(std::string_view(GPGSIds::achievement_standard_cup_cleared).size() == 18);
static_assert(std::string_view(GPGSIds::achievement_advanced_cup_cleared).size() == 18);
static_assert(std::string_view(GPGSIds::achievement_elite_cup_cleared).size() == 18);
static_assert(std::string_view(GPGSIds::achievement_chaos_cup_cleared).size() == 18);
