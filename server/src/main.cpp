// chibicup-server: the game's online services (accounts, saved games with
// versions, achievements, moving an account to another device) as an
// HTTP/JSON API, and optionally the browser build on the same origin.
#include <httplib.h>
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

#include "api.h"
#include "crypto.h"

#ifndef CHIBI_VERSION
#define CHIBI_VERSION "1.0.0 (API v1)"
#endif

namespace {

const char* kHelp = R"(usage: chibicup-server [options]
  --listen HOST:PORT   address to listen on (default 127.0.0.1:8080; [::1]:PORT for IPv6;
                       port 0 picks a free one, printed on the listening line)
  --db URL             sqlite:PATH (default sqlite:$XDG_DATA_HOME/chibicup-server/server.db)
                       or postgresql://USER@HOST/DB?... (libpq's connection URL)
  --db-pool N          PostgreSQL connections of this process (default 16)
  --site DIR           also serve the browser build in DIR (GET and HEAD)
  --tls-cert FILE      serve https with this certificate chain (PEM) ...
  --tls-key FILE       ... and its private key (PEM)
  --threads N          request threads (default 64)
  --read-timeout S     drop a client that sends nothing for S seconds (default 10)
  --token-ttl S        session tokens expire after S seconds (default 3600)
  --limit-address N    sign-ins, new accounts and code redeems per client address a minute (default 20; 0: off)
  --limit-account N    failed sign-ins and new transfer codes per account a minute (default 10; 0: off)
  --limit-requests N   signed-in requests per account a minute (default 600; 0: off)
  --version            print the version
  --help               this text
Prints "chibicup-server: listening on URL" once it accepts connections; SIGTERM or SIGINT
stops it cleanly (requests in flight finish, the database is closed).
)";

[[noreturn]] void usage(const std::string& why) {
    std::cerr << "chibicup-server: " << why << " (see --help)\n";
    std::exit(2);
}

long number(const std::string& opt, const std::string& v, long lo, long hi) {
    char* end = nullptr;
    long n = std::strtol(v.c_str(), &end, 10);
    if (v.empty() || *end || n < lo || n > hi)
        usage(opt + " takes a number from " + std::to_string(lo) + " to " + std::to_string(hi));
    return n;
}

std::string defaultDb() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::filesystem::path base;
    if (xdg && *xdg) base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home) base = std::filesystem::path(home) / ".local/share";
    else base = ".";
    return "sqlite:" + (base / "chibicup-server" / "server.db").string();
}

}  // namespace

int main(int argc, char** argv) {
    std::string listen = "127.0.0.1:8080", db = defaultDb(), site, cert, key;
    int pool = 16, threads = 64, readTimeout = 10;
    chibiserver::ApiConfig config;
    config.achievementIds = {CHIBI_ACH_BEGINNER, CHIBI_ACH_STANDARD, CHIBI_ACH_ADVANCED, CHIBI_ACH_ELITE,
                             CHIBI_ACH_CHAOS};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage(a + " needs a value");
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            std::cout << kHelp;
            return 0;
        } else if (a == "--version") {
            std::cout << "chibicup-server " << CHIBI_VERSION << "\n";
            return 0;
        } else if (a == "--listen") listen = value();
        else if (a == "--db") db = value();
        else if (a == "--db-pool") pool = static_cast<int>(number(a, value(), 1, 256));
        else if (a == "--site") site = value();
        else if (a == "--tls-cert") cert = value();
        else if (a == "--tls-key") key = value();
        else if (a == "--threads") threads = static_cast<int>(number(a, value(), 1, 1024));
        else if (a == "--read-timeout") readTimeout = static_cast<int>(number(a, value(), 1, 3600));
        else if (a == "--token-ttl") config.tokenTtlSeconds = number(a, value(), 1, 30L * 24 * 3600);
        else if (a == "--limit-address") config.addressPerMinute = static_cast<double>(number(a, value(), 0, 1000000));
        else if (a == "--limit-account") config.accountPerMinute = static_cast<double>(number(a, value(), 0, 1000000));
        else if (a == "--limit-requests") config.requestsPerMinute = static_cast<double>(number(a, value(), 0, 1000000));
        else usage("unknown option " + a);
    }
    if (cert.empty() != key.empty()) usage("--tls-cert and --tls-key go together");

    std::string host;
    int port = 0;
    {
        auto colon = listen.rfind(':');
        if (colon == std::string::npos) usage("--listen takes HOST:PORT");
        host = listen.substr(0, colon);
        port = static_cast<int>(number("--listen's port", listen.substr(colon + 1), 0, 65535));
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
        if (host.empty()) usage("--listen takes HOST:PORT");
    }
    if (!site.empty() && !std::filesystem::is_directory(site)) usage("--site " + site + " is not a folder");

    // The signal thread below is the only one that sees SIGTERM/SIGINT.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    try {
        chibiserver::cryptoInit();
    } catch (const std::exception& e) {
        std::cerr << "chibicup-server: " << e.what() << "\n";
        return 1;
    }
    std::unique_ptr<chibiserver::Storage> storage;
    try {
        storage = chibiserver::openStorage(db, pool);
    } catch (const std::exception& e) {
        std::cerr << "chibicup-server: cannot open the database: " << e.what() << "\n";
        return 1;
    }

    std::unique_ptr<httplib::Server> server;
    if (!cert.empty()) {
        auto tls = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
        if (!tls->is_valid()) {
            std::cerr << "chibicup-server: cannot use the certificate " << cert << " with the key " << key << "\n";
            return 1;
        }
        server = std::move(tls);
    } else {
        server = std::make_unique<httplib::Server>();
    }
    server->new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    // Headers and body go out in separate writes: without this, Nagle's
    // algorithm and delayed ACKs add 40 ms to many answers.
    server->set_tcp_nodelay(true);
    server->set_read_timeout(readTimeout, 0);
    server->set_write_timeout(30, 0);
    // A client that stalls is gone within read timeout + keep-alive.
    server->set_keep_alive_timeout(std::min(5, readTimeout));
    // The library's default closes a connection after 5 requests; a game
    // session makes a few a minute, a load balancer many more.
    server->set_keep_alive_max_count(1000);
    server->set_payload_max_length(chibiserver::maxBodyBytes(config));
    // One line a request, never a header or a body: tokens, secrets and
    // passwords travel only there.
    server->set_logger([](const httplib::Request& req, const httplib::Response& res) {
        // One write a line, so lines of parallel requests do not mix.
        const std::string line = "chibicup-server: " + req.remote_addr + " " + req.method + " " + req.path + " " +
                                 std::to_string(res.status) + "\n";
        std::cerr.write(line.data(), static_cast<std::streamsize>(line.size()));
    });

    chibiserver::Api api(*storage, config);
    try {
        api.mount(*server, site);
        api.purge();
    } catch (const std::exception& e) {
        std::cerr << "chibicup-server: " << e.what() << "\n";
        return 1;
    }

    // The library listens with a backlog of 5: a burst of players
    // connecting at once would overflow it and see resets. Its socket
    // options hook hands us the listening socket, which listen() again
    // with a real backlog after the bind.
    int listening = -1;
    server->set_socket_options([&listening](int fd) {
        int yes = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listening = fd;
    });
    if (port == 0) {
        port = server->bind_to_any_port(host.c_str());
        if (port <= 0) {
            std::cerr << "chibicup-server: cannot listen on " << listen << "\n";
            return 1;
        }
    } else if (!server->bind_to_port(host.c_str(), port)) {
        std::cerr << "chibicup-server: cannot listen on " << listen << "\n";
        return 1;
    }
    if (listening >= 0) ::listen(listening, SOMAXCONN);
    const std::string shownHost = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    std::cout << "chibicup-server: listening on " << (cert.empty() ? "http" : "https") << "://" << shownHost << ":"
              << port << "/" << std::endl;

    std::mutex mu;
    std::condition_variable cv;
    bool stopping = false;
    std::thread signals([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        server->stop();
    });
    // Expired sessions and codes go every ten minutes.
    std::thread janitor([&] {
        std::unique_lock lock(mu);
        while (!cv.wait_for(lock, std::chrono::minutes(10), [&] { return stopping; })) {
            try {
                api.purge();
            } catch (const std::exception& e) {
                std::cerr << "chibicup-server: purge: " << e.what() << "\n";
            }
        }
    });

    bool ok = server->listen_after_bind();
    {
        std::lock_guard lock(mu);
        stopping = true;
    }
    cv.notify_all();
    janitor.join();
    if (!ok && server->is_running()) {
        std::cerr << "chibicup-server: the listening socket failed\n";
    }
    // listen returned on its own: wake the signal thread to end it.
    pthread_kill(signals.native_handle(), SIGTERM);
    signals.join();
    storage.reset();
    std::cerr << "chibicup-server: stopped\n";
    return 0;
}
