// Token buckets keyed by client address or account: `perMinute` refills a
// bucket that holds at most `burst`. One process keeps its own buckets, so
// behind a load balancer each server limits on its own.
#pragma once
#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace chibiserver {

class RateLimiter {
public:
    using Clock = std::chrono::steady_clock;
    RateLimiter(double perMinute, double burst) : perMinute_(perMinute), burst_(burst) {}
    bool enabled() const { return perMinute_ > 0; }
    // Spends one; false (nothing spent) when the bucket is empty.
    bool take(const std::string& key, Clock::time_point now = Clock::now());
    // Whether one could be spent, without spending it.
    bool available(const std::string& key, Clock::time_point now = Clock::now());
    // Spends one even when empty (a failure is counted whatever the state).
    void charge(const std::string& key, Clock::time_point now = Clock::now());
    // Seconds until one is available again (for Retry-After).
    int retryAfter(const std::string& key, Clock::time_point now = Clock::now());

private:
    struct Bucket {
        double tokens;
        Clock::time_point at;
    };
    Bucket& refill(const std::string& key, Clock::time_point now);
    double perMinute_, burst_;
    std::mutex mu_;
    std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace chibiserver
