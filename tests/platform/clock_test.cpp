// The machine time's text (journal names, report names, the journal's start):
// the same text strftime writes for the patterns the game uses.
#include <gtest/gtest.h>

#include <ctime>

#include "platform/clock.h"

using namespace platform;

TEST(TimeText, WritesWhatStrftimeWritesForTheGamesPatterns) {
    std::tm times[3]{};
    times[0].tm_year = 126, times[0].tm_mon = 11, times[0].tm_mday = 24;
    times[0].tm_hour = 15, times[0].tm_min = 7, times[0].tm_sec = 9;
    times[1].tm_year = 100, times[1].tm_mon = 0, times[1].tm_mday = 1;  // midnight, 1 January 2000
    times[2].tm_year = 8099, times[2].tm_mon = 8, times[2].tm_mday = 30;
    times[2].tm_hour = 23, times[2].tm_min = 59, times[2].tm_sec = 60;  // a leap second
    const char* patterns[] = {"%Y%m%d-%H%M%S", "%Y-%m-%d %H:%M:%S", "%Y/%m/%d", "Report-%Y%m%d-%H%M%S.tar",
                              "100%% at %H", ""};
    for (const std::tm& tm : times)
        for (const char* p : patterns) {
            char want[64];
            size_t n = std::strftime(want, sizeof want, p, &tm);
            EXPECT_EQ(TimeText(tm, p), std::string(want, n)) << p;
        }
    std::tm tm = times[0];
    EXPECT_EQ(TimeText(tm, "%Y%m%d-%H%M%S"), "20261224-150709");
    // What it does not know stays as written, a lone % too.
    EXPECT_EQ(TimeText(tm, "%q %"), "%q %");
}
