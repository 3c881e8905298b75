/*
 * Gives each key a token bucket that is topped up only when the key is next used, so no timer
 * runs. The public methods return early when limiting is off, which also keeps a zero rate out of
 * the divisions, then hold mu_ for as long as they use the reference from refill.
 */
#include "rate_limit.h"

#include <algorithm>
#include <cmath>

namespace chibiserver {

RateLimiter::Bucket& RateLimiter::refill(const std::string& key, Clock::time_point now) {
    // A full bucket is the same as none: drop those once the map grows, so
    // a flood of addresses cannot grow it without end.
    if (buckets_.size() > 100000) {
        for (auto it = buckets_.begin(); it != buckets_.end();) {
            double secs = std::chrono::duration<double>(now - it->second.at).count();
            if (it->second.tokens + secs * perMinute_ / 60.0 >= burst_) it = buckets_.erase(it);
            else ++it;
        }
    }
    auto [it, fresh] = buckets_.try_emplace(key, Bucket{burst_, now});
    Bucket& b = it->second;
    if (!fresh) {
        double secs = std::chrono::duration<double>(now - b.at).count();
        // Callers read the clock before taking the lock, so now can lie before b.at; the inner max
        // keeps that from removing tokens.
        b.tokens = std::min(burst_, b.tokens + std::max(0.0, secs) * perMinute_ / 60.0);
        b.at = now;
    }
    return b;
}

bool RateLimiter::take(const std::string& key, Clock::time_point now) {
    if (!enabled()) return true;
    std::lock_guard lock(mu_);
    Bucket& b = refill(key, now);
    if (b.tokens < 1.0) return false;
    b.tokens -= 1.0;
    return true;
}

bool RateLimiter::available(const std::string& key, Clock::time_point now) {
    if (!enabled()) return true;
    std::lock_guard lock(mu_);
    return refill(key, now).tokens >= 1.0;
}

void RateLimiter::charge(const std::string& key, Clock::time_point now) {
    if (!enabled()) return;
    std::lock_guard lock(mu_);
    Bucket& b = refill(key, now);
    // Debt stops at one burst: with burst 5, tokens bottom out at -5.
    b.tokens = std::max(-burst_, b.tokens - 1.0);
}

int RateLimiter::retryAfter(const std::string& key, Clock::time_point now) {
    if (!enabled()) return 0;
    std::lock_guard lock(mu_);
    double missing = 1.0 - refill(key, now).tokens;
    if (missing <= 0) return 0;
    // At 30 a minute and -1 tokens, missing is 2, so the wait is 4 seconds.
    return static_cast<int>(std::ceil(missing * 60.0 / perMinute_));
}

}  // namespace chibiserver
