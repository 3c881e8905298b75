// The HTTP API (/v1/...) and, when given a folder, the browser build beside
// it on the same origin.
#pragma once
#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "rate_limit.h"
#include "storage.h"

namespace chibiserver {

struct ApiConfig {
    std::vector<std::string> achievementIds;
    int64_t tokenTtlSeconds = 3600;
    int64_t transferTtlSeconds = 24 * 3600;
    size_t maxDataBytes = 16u * 1024u * 1024u;
    int keepVersions = 20;
    // Per minute; 0 turns a limit off (load tests on one address).
    double addressPerMinute = 20;   // sign-ins, new accounts, redeems from one address
    double accountPerMinute = 10;   // failed sign-ins and new transfer codes of one account
    double requestsPerMinute = 600; // signed-in requests of one account
};

// Largest request body: the base64 of the data limit and room for the rest.
size_t maxBodyBytes(const ApiConfig& config);

class Api {
public:
    Api(Storage& storage, ApiConfig config);
    // Registers the routes; `site` empty: no static files.
    void mount(httplib::Server& server, const std::filesystem::path& site);
    // Drops expired sessions and codes (called now and then).
    void purge();

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

// Milliseconds since the Unix epoch.
int64_t nowMs();

}  // namespace chibiserver
