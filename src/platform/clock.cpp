/*
 * Yields local dates and elapsed milliseconds, either from the machine's clock or from a chosen
 * start that advances with the player's clock. Dates travel as seconds since 1970-01-01 counted in
 * local wall time, so moving one is plain day arithmetic, and fields are split out only at the
 * end. Real readings pass through one tap that can record or replace them; set mode bypasses it.
 * The mode and its offsets are shared by every caller.
 */
#include "platform/clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "platform/time.h"

namespace platform {

namespace {
// Days since 1970-01-01 of a civil date (Howard Hinnant's algorithm).
int64_t DaysFromCivil(int y, int m, int d) {
    // Years run from March here, so a leap day falls last. 1970-01-01 becomes year 1969 with era
    // 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 is 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}
CivilTime CivilFromSeconds(int64_t s) {
    // Rounds down, since plain division would round towards zero: -1 gives day -1 and 86399
    // seconds, which is 1969-12-31 23:59:59.
    int64_t days = s >= 0 ? s / 86400 : (s - 86399) / 86400;
    int64_t secs = s - days * 86400;
    int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    CivilTime c;
    c.day = int(doy - (153 * mp + 2) / 5 + 1);
    c.month = int(mp < 10 ? mp + 3 : mp - 9);
    c.year = int(yoe + era * 400 + (c.month <= 2));
    c.hour = int(secs / 3600);
    c.minute = int(secs / 60 % 60);
    c.second = int(secs % 60);
    return c;
}
int64_t SecondsFromCivil(const CivilTime& c) {
    return DaysFromCivil(c.year, c.month, c.day) * 86400 + c.hour * 3600 + c.minute * 60 + c.second;
}

bool g_set = false;
int64_t g_setBaseMs = 0;         // local ms since epoch at game time g_setBaseGame
Flicks g_setBaseGame = 0;
int64_t g_realOffsetSeconds = 0;  // date moves in real mode

ClockTap g_tap;

int64_t Tapped(char kind, int64_t (*read)()) {
    int64_t v;
    // A replayed reading returns before `record`, so it is not reported again.
    if (g_tap.replay && g_tap.replay(kind, v)) return v;
    v = read();
    if (g_tap.record) g_tap.record(kind, v);
    return v;
}

int64_t ReadLocalSeconds();
int64_t RealLocalSeconds() { return Tapped('w', ReadLocalSeconds); }

int64_t ReadLocalSeconds() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    CivilTime c{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    return SecondsFromCivil(c);
}

int64_t NowLocalMs() {
    // Only game time passed since the base counts, so date moves can simply shift g_setBaseMs.
    if (g_set) return g_setBaseMs + (Time::playerFlicks() - g_setBaseGame) * 1000 / kFlicksPerSecond;
    return (RealLocalSeconds() + g_realOffsetSeconds) * 1000;
}
}  // namespace

void Clock::UseRealTime() {
    g_set = false;
    g_realOffsetSeconds = 0;
}

void Clock::UseSetTime(CivilTime start) {
    g_set = true;
    g_setBaseMs = SecondsFromCivil(start) * 1000;
    g_setBaseGame = Time::playerFlicks();
}

bool Clock::IsSet() { return g_set; }

void Clock::SetDate(int year, int month, int day) {
    CivilTime now = Now();
    CivilTime target = now;
    target.year = year;
    target.month = month;
    target.day = day;
    // Both sides share the time of day, so this is whole days: 30 January to 2 February is 259200.
    // It is added, not assigned, because Now() already includes earlier moves.
    int64_t delta = SecondsFromCivil(target) - SecondsFromCivil(now);
    if (g_set)
        g_setBaseMs += delta * 1000;
    else
        g_realOffsetSeconds += delta;
}

void Clock::AddDays(int days) {
    if (g_set)
        g_setBaseMs += int64_t(days) * 86400 * 1000;
    else
        g_realOffsetSeconds += int64_t(days) * 86400;
}

CivilTime Clock::Now() {
    int64_t ms = NowLocalMs();
    int64_t s = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    return CivilFromSeconds(s);
}

std::string Clock::LocalDate() {
    CivilTime c = Now();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", c.year, c.month, c.day);
    return buf;
}

std::string Clock::LocalDateTime() {
    CivilTime c = Now();
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute,
                  c.second);
    return buf;
}

int64_t Clock::TickCountMs() {
    // Built on game time alone, so SetDate and AddDays never disturb a running stopwatch in set
    // mode.
    if (g_set) return Time::playerFlicks() * 1000 / kFlicksPerSecond;
    return Tapped('s', [] {
        using namespace std::chrono;
        return int64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    });
}

void Clock::SetTap(ClockTap tap) { g_tap = std::move(tap); }

bool Clock::ParseDate(const std::string& text, CivilTime& out) {
    int y, m, d;
    char tail;
    // `tail` catches trailing text: "2026/01/05x" converts four items instead of three and is
    // refused.
    if (std::sscanf(text.c_str(), "%4d/%2d/%2d%c", &y, &m, &d, &tail) != 3) return false;
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31) return false;
    // The round trip rejects days the month lacks: 2026/02/30 comes back as 2 March.
    CivilTime back = CivilFromSeconds(DaysFromCivil(y, m, d) * 86400);
    if (back.year != y || back.month != m || back.day != d) return false;
    // Only the date is written, so `out` keeps its time of day, and a failed parse leaves it
    // untouched.
    out.year = y;
    out.month = m;
    out.day = d;
    return true;
}

std::string TimeText(const std::tm& tm, std::string_view pattern) {
    std::string out;
    out.reserve(pattern.size() + 8);
    char buf[16];
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        // A lone % at the very end is copied as it is.
        if (c != '%' || i + 1 == pattern.size()) {
            out += c;
            continue;
        }
        int v;
        switch (pattern[++i]) {
            case 'Y': std::snprintf(buf, sizeof buf, "%d", tm.tm_year + 1900); out += buf; continue;
            case 'm': v = tm.tm_mon + 1; break;
            case 'd': v = tm.tm_mday; break;
            case 'H': v = tm.tm_hour; break;
            case 'M': v = tm.tm_min; break;
            case 'S': v = tm.tm_sec; break;
            case '%': out += '%'; continue;
            default: out += '%'; out += pattern[i]; continue;
        }
        std::snprintf(buf, sizeof buf, "%02d", v);
        out += buf;
    }
    return out;
}

void Stopwatch::Start() {
    // A second Start keeps the first start time, so no running time is lost.
    if (running_) return;
    running_ = true;
    startedAt_ = Clock::TickCountMs();
}

void Stopwatch::Stop() {
    if (!running_) return;
    accumulated_ += Clock::TickCountMs() - startedAt_;
    running_ = false;
}

// Also stops the watch; counting resumes only after another Start.
void Stopwatch::Reset() {
    running_ = false;
    accumulated_ = 0;
}

int64_t Stopwatch::ElapsedMs() const {
    // Adds the current run without storing it, so reading never disturbs the total.
    return accumulated_ + (running_ ? Clock::TickCountMs() - startedAt_ : 0);
}

}  // namespace platform
