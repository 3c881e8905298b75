// The one clock behind the local date and time, the millisecond tick count and
// stopwatches. Real in the windowed game; in scripted sessions and tests it is
// set: a chosen local date and time plus the game time that has passed since.
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

struct CivilTime {
    int year = 2026, month = 1, day = 1, hour = 12, minute = 0, second = 0;
};

// The journal's view of the real clock: every reading of it ('w': local
// seconds, 's': steady milliseconds) is reported to `record`, and a replay
// hands recorded readings back through `replay` (false: read the clock).
struct ClockTap {
    std::function<void(char kind, int64_t value)> record;
    std::function<bool(char kind, int64_t& value)> replay;
};

class Clock {
public:
    static void SetTap(ClockTap tap);
    // Real local time of the machine.
    static void UseRealTime();
    // Set time: `start` as the local time now, advancing with game time.
    static void UseSetTime(CivilTime start);
    static bool IsSet();
    // Moves the date (and keeps the time of day); works in both modes.
    static void SetDate(int year, int month, int day);
    static void AddDays(int days);

    static CivilTime Now();
    static std::string LocalDate();      // "yyyy/MM/dd"
    static std::string LocalDateTime();  // the default date-and-time text: "yyyy/MM/dd HH:mm:ss"
    static int64_t TickCountMs();        // milliseconds, only differences matter

    // "yyyy/MM/dd" -> civil date; false when it is not a real date.
    static bool ParseDate(const std::string& text, CivilTime& out);
};

// A time of the machine's clock as text: `pattern` with %Y, %m, %d, %H, %M,
// %S (as strftime writes them: all but the year two digits) and %%, its
// other characters as they are. The game's names and stamps are numbers
// only, and the page's strftime is 6 KB of script.
std::string TimeText(const std::tm& tm, std::string_view pattern);

class Stopwatch {
public:
    void Start();
    void Stop();
    void Reset();
    int64_t ElapsedMs() const;
    bool IsRunning() const { return running_; }

private:
    bool running_ = false;
    int64_t startedAt_ = 0;
    int64_t accumulated_ = 0;
};

}  // namespace platform
