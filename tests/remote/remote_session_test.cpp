// The game's cloud scenarios played by scripted sessions against a real
// chibicup-server on loopback: what the boot plays with, progress that
// never reached the server, two devices sharing an account through a
// transfer code, a conflict between them, and TLS.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "platform/files.h"
#include "platform/local/saved_game_store.h"
#include "server_rig.h"
#include "common/cloud_scripts.h"

using namespace remote_test;
using platform::Json;
using testing_support::RunGame;
using testing_support::RunResult;
using testing_support::TempDir;

using testing_support::kBuyBox;
using testing_support::kLook;

namespace {

// Passed as --date to the sessions and equal to the date written by Record(), so a planted record
// is always dated the day it is played.
const char* kToday = "2026/03/07";
std::string Record(int gold) {
    return "{\"gold\":" + std::to_string(gold) + ",\"rarity\":1,\"date\":\"2026/03/07\",\"units\":[]}";
}


// One device: its data folder, playing against `server`.
struct Device {
    // A reference, not a copy: the TempDir must outlive the Device, which is why each test
    // declares it first.
    const TempDir& dir;
    std::string data;
    std::string server;
    // Seed of the latest run, raised before use, so the first run gets seed 1. Tests set it to 100
    // on a second device, whose runs then start at seed 101 and do not repeat the first device's
    // seeds.
    int runs = 0;
    Device(const TempDir& d, const std::string& name, std::string url) : dir(d), data(d.path + "/" + name), server(url) {
        std::filesystem::create_directories(data);
    }
    // The temporary stream is closed at the end of the statement, so the text is on disk before a
    // game process starts. Binary mode keeps the bytes exactly as given.
    void Save(const std::string& text) const { std::ofstream(data + "/Save.data", std::ios::binary) << text; }
    std::string File() const { return platform::files::ReadAllText(data + "/Save.data").value_or("<none>"); }
    // Puts the arguments every run needs after the caller's own, then plays the script on this
    // device's data folder. Each call uses up a seed, so adding a run to a test changes the seeds
    // of the runs after it.
    RunResult Run(const std::string& script, std::vector<std::string> args = {}) {
        args.insert(args.end(), {"--date", kToday, "--seed", std::to_string(++runs), "--server", server});
        return RunGame(dir, script, args, data);
    }
    // What the server holds in CLOUD_SAVE for this device's account.
    Json Cloud() const {
        // Asks the server directly over HTTP with a token for this data folder, so the answer is
        // what is really stored and not what the game reports. The server must be running when
        // this is called.
        std::string token = TokenFor(server, data);
        return Http("GET", server + "/v1/savedgames/CLOUD_SAVE", "", {"Authorization: Bearer " + token}).Json();
    }
    std::string CloudText() const {
        Json c = Cloud();
        if (!c.is_object() || !c.contains("data")) return "<none>";
        auto bytes = platform::local::Base64Decode(c["data"].get<std::string>());
        return bytes ? std::string(bytes->begin(), bytes->end()) : "<bad>";
    }
    Json Versions() const {
        std::string token = TokenFor(server, data);
        return Http("GET", server + "/v1/savedgames/CLOUD_SAVE/versions", "", {"Authorization: Bearer " + token})
            .Json();
    }
};

std::vector<Json> Dumps(const RunResult& r) { return r.Of("dump"); }
// Since Record() starts with no units, this equals the number of boxes bought in the scenarios
// here.
int Units(const Json& dump) { return int(dump["record"]["units"].size()); }
// A multiset ignores the order of the units but still counts duplicates, so two units of one name
// do not compare equal to a single one.
std::multiset<std::string> Names(const Json& dump) {
    std::multiset<std::string> out;
    for (auto& u : dump["record"]["units"]) out.insert(u["name"].get<std::string>());
    return out;
}
// Takes the first log event only; the tests expect that to be the line telling whether sign-in
// worked.
std::string LogLine(const RunResult& r) {
    auto logs = r.Of("log");
    return logs.empty() ? "<none>" : logs[0]["text"].get<std::string>();
}
// True if at least one commit succeeded; a failed commit before or after it does not change the
// answer.
bool Committed(const RunResult& r) {
    for (auto& e : r.Of("cloud"))
        if (e["op"] == "commit" && e["ok"] == true) return true;
    return false;
}

// A new account made the way a device makes one, its keys written where
// the game keeps them, and a cloud copy put up for it.
void AccountWithCloudCopy(const std::string& server, const std::string& data, const std::string& text,
                          int64_t playedMs) {
    // The ASSERTs in this helper leave only the helper, not the test that called it.
    Json acct = Http("POST", server + "/v1/accounts", "{}").Json();
    ASSERT_TRUE(acct.contains("secret"));
    // Keys are filed under the server's URL, so they are found again only while the server keeps
    // exactly the same URL, port included.
    Json file{{"servers", {{server, acct}}}};
    // Written and closed before TokenFor is given the folder, as the new account's keys exist
    // nowhere else on disk.
    std::ofstream(data + "/Account.json") << file.dump();
    std::string token = TokenFor(server, data);
    std::vector<uint8_t> bytes(text.begin(), text.end());
    auto put = Http("PUT", server + "/v1/savedgames/CLOUD_SAVE",
                    Json{{"data", platform::local::Base64Encode(bytes)}, {"description", "earlier"},
                         {"playedTimeMs", playedMs}}
                        .dump(),
                    {"Authorization: Bearer " + token});
    // 201 means created: the copy went in as a new version on the server.
    ASSERT_EQ(put.status, 201) << put.body;
}

// The scenarios that touch storage run on each backend of the server.
class RemoteBackend : public ::testing::TestWithParam<std::string> {};

// A macro and not a function because GTEST_SKIP returns from the function it stands in, which has
// to be the test body. It declares `var` in the caller's scope, and the braces keep `why` out of
// it. An empty result means the backend cannot be used here, so the test is skipped with the
// reason instead of failing. It needs GetParam(), so it works only inside a TEST_P.
#define FRESH_DB(dir, var)                                          \
    std::string var;                                                \
    {                                                               \
        std::string why;                                            \
        var = FreshDatabase(GetParam(), (dir).path, why);           \
        if (var.empty()) GTEST_SKIP() << GetParam() << ": " << why; \
    }

}  // namespace

// The backend's name becomes the end of the test's name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Storage, RemoteBackend, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

// One server serves all the cases, but each case has its own device folder and account, so no case
// sees another's saved game.
TEST_P(RemoteBackend, EachBootOutcomeAgainstARealServer) {
    TempDir dir;
    FRESH_DB(dir, db);
    ServerProcess server(dir.path, {}, "", db);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        // None leaves the account for the boot to make. Copy99 prepares an account with a cloud
        // record of 99 gold. WrongSecret prepares the same and then spoils the secret in the
        // account file.
        enum { None, Copy99, WrongSecret } account;
        int gold;
        // Three separate steps of the boot: signed in, saved game opened, cloud record in use. A
        // failed read gives true, true, false, because the copy was opened but the game still
        // plays with the file.
        bool enabled, cloudCopy, fromCloud;
    };
    // The file holds 15 gold and the cloud copy 99, so the gold in the last dump tells which
    // record the boot chose.
    const Case cases[] = {
        {"restore at boot: the server's copy wins", {}, Case::Copy99, 99, true, true, true},
        {"first sign-in: a new account, an empty saved game", {}, Case::None, 15, true, true, false},
        {"sign-in refused by the server", {}, Case::WrongSecret, 15, false, false, false},
        {"open failed", {"--services-fail", "open"}, Case::Copy99, 15, true, false, false},
        {"read failed", {"--services-fail", "read"}, Case::Copy99, 15, true, true, false},
        {"slow answers", {"--services-latency", "0.4"}, Case::Copy99, 99, true, true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Device d(dir, "device" + std::to_string(++n), server.Url());
        d.Save(Record(15));
        // WrongSecret passes through here too, since there must be a real account before its
        // secret can be spoiled.
        if (c.account != Case::None) AccountWithCloudCopy(server.Url(), d.data, Record(99), 60000);
        if (c.account == Case::WrongSecret) {
            Json f = Json::parse(*platform::files::ReadAllText(d.data + "/Account.json"));
            f["servers"][server.Url()]["secret"] = "x.wrong";
            std::ofstream(d.data + "/Account.json") << f.dump();
        }
        // Taken after the secret is spoiled, so the later comparison proves that a refused sign-in
        // leaves even a bad account file as it was.
        std::string before = platform::files::ReadAllText(d.data + "/Account.json").value_or("");
        // The first dump comes at 0.3 s, sooner than an answer delayed by 0.4 s, so the slow case
        // must still be in Boot. The second comes 1.5 s later, when every case should have reached
        // Main.
        RunResult r = d.Run("wait 0.3\ndump\nwait 1.5\ndump\n", c.args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(LogLine(r), std::string("Google Play API Enabled: ") + (c.enabled ? "True" : "False"));
        auto dumps = Dumps(r);
        ASSERT_EQ(dumps.size(), 2u);
        // Slow answers hold the boot scene until they come.
        EXPECT_EQ(dumps[0]["scene"], c.args.size() == 2 && c.args[0] == "--services-latency" ? "Boot" : "Main");
        Json last = dumps[1];
        EXPECT_EQ(last["scene"], "Main");
        EXPECT_EQ(last["gold"], c.gold);
        EXPECT_EQ(last["services"]["server"], true);
        EXPECT_EQ(last["services"]["googlePlayEnabled"], c.enabled);
        EXPECT_EQ(last["services"]["cloudCopy"], c.cloudCopy);
        EXPECT_EQ(last["services"]["loadFromCloud"], c.fromCloud);
        // Holds even in the cases that play with the cloud's 99 gold: loading that copy must not
        // write it over the file.
        EXPECT_EQ(d.File(), Record(15));  // booting writes nothing
        // The account file: made private on the first sign-in, never
        // replaced by a refusal.
        struct stat st {};
        ASSERT_EQ(::stat((d.data + "/Account.json").c_str(), &st), 0);
        if (c.account == Case::None) {
            // The mask drops the file type bits; 0600 leaves reading and writing to the owner
            // alone.
            EXPECT_EQ(st.st_mode & 0777, 0600u);
        }
        if (c.account != Case::None) {
            EXPECT_EQ(platform::files::ReadAllText(d.data + "/Account.json"), before);
        }
        // Nothing secret is printed.
        Json keys = Json::parse(*platform::files::ReadAllText(d.data + "/Account.json"))["servers"][server.Url()];
        // Read from the file after the run, so it also covers the secret of an account that the
        // boot has just made.
        const std::string secret = keys["secret"];
        EXPECT_EQ(r.out.find(secret), std::string::npos);
        EXPECT_EQ(r.err.find(secret), std::string::npos);
    }
}

// The server unreachable: the game boots on the save file within the time
// limit, and play goes on; the next save once the server is back carries
// the progress, as does a save after a failed commit.
TEST_P(RemoteBackend, ProgressThatNeverReachedTheServerIsPlayedFromTheFileAndPushedUp) {
    const char* cases[] = {"the commit failed", "the server was down"};
    for (const char* which : cases) {
        SCOPED_TRACE(which);
        TempDir dir;
        FRESH_DB(dir, db);
        // Held by pointer so that one case can stop the server in mid-test and start another on
        // the same database.
        auto server = std::make_unique<ServerProcess>(dir.path, std::vector<std::string>{}, "", db);
        // Copied because it is still needed after the server object is gone.
        const std::string url = server->Url();
        Device phone(dir, "phone", url);
        phone.Save(Record(150));

        // A normal run first: file and server agree on one box, and `a` is the text the server
        // must still hold after the second run goes wrong.
        RunResult r1 = phone.Run(kBuyBox);
        ASSERT_EQ(r1.exitCode, 0) << r1.err;
        const std::string a = phone.File();
        ASSERT_EQ(Units(Dumps(r1).back()), 1);
        ASSERT_EQ(phone.CloudText(), a);

        RunResult r2;
        if (std::string(which) == "the commit failed") {
            r2 = phone.Run(kBuyBox, {"--services-fail", "commit"});
        } else {
            // Destroying the object stops the server, so this run finds nothing at the address it
            // was given.
            server.reset();
            auto start = std::chrono::steady_clock::now();
            r2 = phone.Run(kBuyBox, {"--services-timeout", "2"});
            double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            EXPECT_LT(took, 20.0) << "each request gives up at its time limit";
            EXPECT_EQ(LogLine(r2), "Google Play API Enabled: False");
            // Restarted on the old port, cut from the URL after its last colon: a URL ending in
            // ":40123" gives 40123. With another port the phone's --server argument and the key in
            // its account file would no longer match. The same database keeps the first box.
            server = std::make_unique<ServerProcess>(
                dir.path, std::vector<std::string>{},
                "127.0.0.1:" + std::to_string(std::stoi(url.substr(url.rfind(':') + 1))), db);
        }
        ASSERT_EQ(r2.exitCode, 0) << r2.err;
        const Json boxB = Dumps(r2).back();
        ASSERT_EQ(Units(boxB), 2) << "play goes on";
        // Needs the server to be back already, as CloudText asks it directly.
        ASSERT_EQ(phone.CloudText(), a) << "the server still holds the first box only";

        // The server has one box and the file two, so the boot must choose the file. Buying the
        // third box then commits the whole record, which carries up the second one as well.
        RunResult r3 = phone.Run(kBuyBox);
        ASSERT_EQ(r3.exitCode, 0) << r3.err;
        auto d3 = Dumps(r3);
        EXPECT_EQ(d3.front()["services"]["loadFromCloud"], false);
        EXPECT_EQ(Names(d3.front()), Names(boxB));
        EXPECT_EQ(Units(d3.back()), 3);
        EXPECT_EQ(phone.CloudText(), phone.File());

        // With server and file in step again, the boot goes back to loading the cloud copy, now
        // with all three boxes.
        RunResult r4 = phone.Run(kLook);
        EXPECT_EQ(Dumps(r4).front()["services"]["loadFromCloud"], true);
        EXPECT_EQ(Units(Dumps(r4).front()), 3);
    }
}

TEST_P(RemoteBackend, ProgressMovesToASecondDeviceWithATransferCode) {
    TempDir dir;
    FRESH_DB(dir, db);
    ServerProcess server(dir.path, {}, "", db);
    Device phone(dir, "phone", server.Url()), desktop(dir, "desktop", server.Url());
    desktop.runs = 100;
    // Different gold on the two devices, so a dump shows whose record is being played.
    phone.Save(Record(150));
    desktop.Save(Record(7));

    // The code is asked for after the box is bought, so the account handed over already holds that
    // box.
    RunResult r1 = phone.Run(std::string(kBuyBox) + "account transfer hunter22\n");
    ASSERT_EQ(r1.exitCode, 0) << r1.err;
    auto acc = r1.Of("account");
    ASSERT_EQ(acc.size(), 1u);
    ASSERT_EQ(acc[0]["ok"], true) << acc[0].dump();
    const std::string code = acc[0]["code"];
    EXPECT_EQ(code.size(), 10u);
    EXPECT_GT(acc[0]["expiresIn"].get<int>(), 3600);
    EXPECT_EQ(r1.out.find("hunter22"), std::string::npos) << "the password is never printed";
    const Json phoneBox = Dumps(r1).back();

    // A wrong password is refused and changes nothing.
    RunResult bad = desktop.Run("wait 0.5\naccount redeem " + code + " wrong-one\ndump\n");
    ASSERT_EQ(bad.exitCode, 0) << bad.err;
    ASSERT_EQ(bad.Of("account").size(), 1u);
    EXPECT_EQ(bad.Of("account")[0]["ok"], false);
    // Still the desktop's own 7 gold: the refused attempt did not swap the record.
    EXPECT_EQ(Dumps(bad).back()["gold"], 7);

    // The same code is used again here, so the wrong password above must not have used it up.
    RunResult r2 = desktop.Run("wait 0.5\naccount redeem " + code + " hunter22\nwait 0.5\ndump\n");
    ASSERT_EQ(r2.exitCode, 0) << r2.err;
    ASSERT_EQ(r2.Of("account").size(), 1u);
    EXPECT_EQ(r2.Of("account")[0]["ok"], true);
    Json seen = Dumps(r2).back();
    EXPECT_EQ(seen["services"]["loadFromCloud"], true);
    EXPECT_EQ(Names(seen), Names(phoneBox));
    EXPECT_EQ(seen["gold"], phoneBox["gold"]);
    // The desktop's own record is kept aside, and its old account too.
    EXPECT_EQ(platform::files::ReadAllText(desktop.data + "/Save.data.before-transfer"), Record(7));
    EXPECT_NE(platform::files::ReadAllText(desktop.data + "/Account.json")->find("\"replaced\""), std::string::npos);

    // Once used, the code is spent.
    Device third(dir, "third", server.Url());
    // The password is right this time, so only the earlier use of the code can be the cause of the
    // refusal.
    RunResult r3 = third.Run("wait 0.5\naccount redeem " + code + " hunter22\n");
    EXPECT_EQ(r3.Of("account").at(0)["ok"], false);

    // Progress made on the desktop now comes back to the phone.
    RunResult r4 = desktop.Run(kBuyBox);
    ASSERT_EQ(r4.exitCode, 0) << r4.err;
    // One box from the phone and one bought here, which shows that the desktop builds on the moved
    // record and not on its old one.
    EXPECT_EQ(Units(Dumps(r4).back()), 2);
    // The phone's own file has only the first box, so matching names mean that it loaded the
    // desktop's commit.
    RunResult r5 = phone.Run(kLook);
    EXPECT_EQ(Names(Dumps(r5).front()), Names(Dumps(r4).back()));
}

// Two devices of one account commit on the same version: the copy with the
// longer played time ends on top, the other stays in the server's versions.
TEST_P(RemoteBackend, AConflictKeepsTheLongerPlayedCopyAndTheOtherInTheVersions) {
    for (bool laterIsLonger : {true, false}) {
        SCOPED_TRACE(laterIsLonger ? "the late commit played longer" : "the early commit played longer");
        TempDir dir;
        FRESH_DB(dir, db);
        ServerProcess server(dir.path, {}, "", db);
        Device early(dir, "early", server.Url()), late(dir, "late", server.Url());
        late.runs = 50;
        early.Save(Record(150));
        late.Save(Record(150));
        // One second of played time, far below what the long waits add, so the scripts alone
        // decide which side has played longer.
        AccountWithCloudCopy(server.Url(), early.data, Record(150), 1000);
        // Sharing the account file makes both devices sign in to the same account, with no
        // transfer code involved.
        std::filesystem::copy_file(early.data + "/Account.json", late.data + "/Account.json");

        // The late device boots and opens version 1, then waits.
        LiveSession live(dir.path, {"--data-dir", late.data, "--date", kToday, "--seed", "7", "--server",
                                    server.Url()});
        live.Send("wait 0.5\n");
        // The late device must have read version 1 before the early one commits. Otherwise it
        // could open the newer version, and there would be no conflict to test.
        ASSERT_TRUE(live.WaitFor("cloud", [](const Json& e) { return e["op"] == "read"; }));

        // Meanwhile the early device commits a box on top of version 1.
        RunResult e = early.Run(laterIsLonger ? kBuyBox : std::string("wait 1200\n") + kBuyBox);
        // The side meant to win gets the long wait: 1200 s here puts the early copy above
        // 1,200,000 ms, while in the other round the late device waits 600 s. The losing side
        // plays only for the short time its box needs.
        ASSERT_EQ(e.exitCode, 0) << e.err;
        ASSERT_TRUE(Committed(e));
        const std::string earlyText = early.File();

        // The late device buys its box on its stale version.
        live.Send(std::string(laterIsLonger ? "wait 600\n" : "") +
                  "press Game/Screens/Title/Start\nwait 1.1\ncall ConfirmBox 1\ncall YesInConfirmBox\nwait 15\n");
        ASSERT_TRUE(live.WaitFor("cloud", [](const Json& ev) { return ev["op"] == "commit"; }));
        ASSERT_EQ(live.Finish(), 0);
        const std::string lateText = late.File();
        // If both devices had drawn the same box, the check of which copy ended on top would prove
        // nothing.
        ASSERT_NE(lateText, earlyText);
        bool sawConflict = false;
        for (auto& ev : live.events)
            if (ev.value("event", "") == "cloud" && ev["op"] == "conflict") {
                sawConflict = true;
                // "device" means that the late device's copy was kept, "server" that the early one
                // already stored there was.
                EXPECT_EQ(ev["kept"], laterIsLonger ? "device" : "server");
            }
        EXPECT_TRUE(sawConflict);

        EXPECT_EQ(late.CloudText(), laterIsLonger ? lateText : earlyText);
        // Both copies are among the versions.
        Json versions = late.Versions();
        ASSERT_TRUE(versions.contains("versions")) << versions.dump();
        // A set counts different played times, so three entries stand for three distinct copies,
        // and its last element is the longest.
        std::set<int64_t> played;
        for (auto& v : versions["versions"]) played.insert(v["playedTimeMs"].get<int64_t>());
        int64_t top = late.Cloud()["playedTimeMs"];
        EXPECT_GE(played.size(), 3u);  // the first copy, the early one's, the late one's
        EXPECT_EQ(*played.rbegin(), top);
        // Ties the winner to its scripted wait: 600 s is 600,000 ms and 1200 s is 1,200,000 ms.
        EXPECT_GT(top, laterIsLonger ? 600000 : 1200000);
    }
}

TEST(RemoteSession, HttpsIsVerifiedAgainstThePrivateAuthorityAndRefusedWithoutIt) {
    TempDir dir;
    const std::string ca = dir.path + "/ca.pem", key = dir.path + "/key.pem", cert = dir.path + "/cert.pem";
    // Makes a private authority, then a server key and a request, and signs the request with that
    // authority. The subjectAltName entry is needed because clients connect by IP address, which
    // is checked against that field. The steps are joined with &&, so the first failure makes the
    // whole command fail.
    std::string cmd = "cd '" + dir.path + "' && openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=TestCA "
        "-keyout ca.key -out ca.pem >/dev/null 2>&1 && openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 "
        "-keyout key.pem -out cert.csr >/dev/null 2>&1 && printf 'subjectAltName=IP:127.0.0.1\\n' > ext && "
        "openssl x509 -req -in cert.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile ext "
        "-out cert.pem >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "openssl could not make the test certificates";
    ServerProcess server(dir.path, {"--tls-cert", cert, "--tls-key", key});
    // rfind with position 0 matches only at the start, so this asks whether the URL begins with
    // https.
    ASSERT_EQ(server.Url().rfind("https://", 0), 0u) << server.Url();

    Device trusted(dir, "trusted", server.Url());
    trusted.Save(Record(150));
    RunResult ok = trusted.Run(kBuyBox, {"--server-ca", ca});
    ASSERT_EQ(ok.exitCode, 0) << ok.err;
    EXPECT_EQ(LogLine(ok), "Google Play API Enabled: True");
    EXPECT_TRUE(Committed(ok));

    // Same server, but this run gets no --server-ca, so the private authority is unknown to it.
    Device doubting(dir, "doubting", server.Url());
    doubting.Save(Record(150));
    auto start = std::chrono::steady_clock::now();
    RunResult refused = doubting.Run(kLook);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(refused.exitCode, 0) << refused.err;
    EXPECT_EQ(LogLine(refused), "Google Play API Enabled: False");
    EXPECT_NE(refused.err.find("certificate"), std::string::npos) << refused.err;
    EXPECT_LT(took, 10.0) << "a refused certificate is not tried again";
    // The connection was refused before an account could be made, so no keys may have been stored.
    EXPECT_FALSE(std::filesystem::exists(doubting.data + "/Account.json"));
}

// The same move as a player makes it: the settings screen's Move Progress row,
// a password typed on the screen's keys, the code shown; then the code and
// password typed on the other device.
TEST(RemoteSession, MoveProgressScreenGetsACodeAndTakesItOnTheOtherDevice) {
    TempDir dir;
    ServerProcess server(dir.path);
    Device phone(dir, "phone", server.Url()), tablet(dir, "tablet", server.Url());
    tablet.runs = 100;
    phone.Save(Record(150));
    tablet.Save(Record(3));
    // In the order of the on-screen keys: a character's position is its key number. "P" is K15,
    // and "4" is K30, as the digits begin at 26. Text to be typed may hold only capitals and
    // digits.
    const std::string keys = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    auto type = [&](const std::string& text) {
        std::string s;
        for (char c : text) s += "press MoveProgress/Panel/Keys/K" + std::to_string(keys.find(c)) + "\n";
        return s;
    };
    const std::string menu = "wait 0.5\npress Game/Screens/Title/Start\nwait 1.1\n";
    // Run first so that the account holds a box by the time the code is made; the tablet is later
    // checked for that same box.
    RunResult box = phone.Run(kBuyBox);
    ASSERT_EQ(box.exitCode, 0) << box.err;
    const std::string open = "press Game/Screens/MainMenu/Settings\npress Settings/Panel/Progress/Content/MoveProgress/Button\n";
    // On a phone both pages fit its screen: every button a finger can reach
    // is 44 px, inside the window, and clear of the others.
    // (The settings list shows three rows there: the finger drags it on.)
    const std::string openSmall = "press Game/Screens/MainMenu/Settings\nscroll Settings/Panel/Progress 400\n"
                                  "press Settings/Panel/Progress/Content/MoveProgress/Button\n";
    // Dumps the first page and then the GetCode page. Go is not pressed, so no code is requested
    // in this run.
    RunResult small =
        phone.Run(menu + openSmall + "dump\npress MoveProgress/Panel/GetCode\ndump\n", {"--window-size", "844x390"});
    ASSERT_EQ(small.exitCode, 0) << small.err;
    for (const Json& d : Dumps(small)) {
        std::vector<Json> reach;
        for (const Json& e : d["layout"])
            if (e["kind"] == "button" && e["reachable"] == true && e["path"].get<std::string>().rfind("MoveProgress/", 0) == 0)
                reach.push_back(e);
        // Without this, a page with no reachable buttons would pass, since the loops below would
        // have nothing to check.
        EXPECT_GE(reach.size(), 3u);
        for (size_t i = 0; i < reach.size(); ++i) {
            auto r = reach[i]["rect"];
            // A rect is left, top, width, height. The right and bottom edges may run half a pixel
            // over to allow for rounding.
            EXPECT_TRUE(r[0] >= 0 && r[1] >= 0 && r[0].get<double>() + r[2].get<double>() <= 844.5 &&
                        r[1].get<double>() + r[3].get<double>() <= 390.5) << reach[i].dump();
            EXPECT_TRUE(r[2] >= 44 && r[3] >= 44) << reach[i].dump();
            // Starting from earlier buttons only, each pair is compared once and no button with
            // itself.
            for (size_t j = 0; j < i; ++j) {
                auto q = reach[j]["rect"];
                // Width shared by the two buttons, negative when there is a gap. Spans 10 to 60
                // and 58 to 108 give 60 - 58 = 2.
                double w = std::min(r[0].get<double>() + r[2].get<double>(), q[0].get<double>() + q[2].get<double>()) -
                           std::max(r[0].get<double>(), q[0].get<double>());
                double h = std::min(r[1].get<double>() + r[3].get<double>(), q[1].get<double>() + q[3].get<double>()) -
                           std::max(r[1].get<double>(), q[1].get<double>());
                // Two buttons overlap only if they share both width and height, so neighbours in a
                // row or column are fine, as are edges touching within half a pixel.
                EXPECT_FALSE(w > 0.5 && h > 0.5) << reach[i]["path"] << " overlaps " << reach[j]["path"];
            }
        }
    }
    RunResult a = phone.Run(menu + open +
                            "press MoveProgress/Panel/GetCode\n" + type("PLUM42") + "press MoveProgress/Panel/Go\n"
                            "wait 0.2\ndump\n");
    ASSERT_EQ(a.exitCode, 0) << a.err;
    ASSERT_EQ(a.Of("account").size(), 1u);
    const std::string code = a.Of("account")[0]["code"];
    std::string shown;
    const Json seen = Dumps(a).back();
    for (auto& l : seen["labels"])
        if (l["path"] == "MoveProgress/Panel/Message") shown = l["text"].get<std::string>();
    // The screen shows the ten characters as two groups of five, so "ABCDE12345" appears as "ABCDE
    // 12345".
    EXPECT_NE(shown.find(code.substr(0, 5) + " " + code.substr(5)), std::string::npos) << shown;

    // The code is typed straight after the page opens. Field0 is pressed before the password, so
    // that those keys go into the other field.
    RunResult b = tablet.Run(menu + open + "press MoveProgress/Panel/HaveCode\n" +
                             type(code) + "press MoveProgress/Panel/Field0\n" + type("PLUM42") +
                             "press MoveProgress/Panel/Go\nwait 0.2\ndump\n");
    ASSERT_EQ(b.exitCode, 0) << b.err;
    ASSERT_EQ(b.Of("account").size(), 1u);
    EXPECT_EQ(b.Of("account")[0]["ok"], true);
    // A fresh boot, to show that the moved account was kept on disk and not only in the session
    // that took it.
    RunResult c = tablet.Run(kLook);
    EXPECT_EQ(Names(Dumps(c).front()), Names(Dumps(box).back()));
    EXPECT_EQ(Units(Dumps(c).front()), 1);
    EXPECT_EQ(Dumps(c).front()["services"]["loadFromCloud"], true);
}

// A server that takes the connection and never answers (stopped): every
// request gives up at its time limit, the boot ends on the save file, and
// the same device signs in again once the server answers.
TEST(RemoteSession, AServerThatNeverAnswersTimesOutAndTheBootGoesOn) {
    TempDir dir;
    ServerProcess server(dir.path);
    Device d(dir, "device", server.Url());
    d.Save(Record(15));
    // Makes the account while the server answers, so the later runs sign in with keys that already
    // exist.
    RunResult first = d.Run(kLook);
    ASSERT_EQ(LogLine(first), "Google Play API Enabled: True");

    server.Pause();
    auto start = std::chrono::steady_clock::now();
    RunResult r = d.Run("wait 0.5\ndump\n", {"--services-timeout", "2"});
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Resumed before the assertions, so that a failing one does not end the test with the server
    // still stopped.
    server.Resume();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(LogLine(r), "Google Play API Enabled: False");
    EXPECT_EQ(Dumps(r).back()["scene"], "Main");
    EXPECT_EQ(Dumps(r).back()["gold"], 15);
    // Slightly under the 2 s limit to allow for timing slack. A much shorter run would mean the
    // connection was refused at once, which is a different case.
    EXPECT_GE(took, 1.9) << "it waited for the answer up to its time limit";
    EXPECT_LT(took, 15.0);

    RunResult again = d.Run(kLook);
    EXPECT_EQ(LogLine(again), "Google Play API Enabled: True");
}

// Session tokens run out (here after a second): the client signs in again
// by itself and the commit goes through.
TEST(RemoteSession, AnExpiredTokenIsRenewedWithoutThePlayerNoticing) {
    TempDir dir;
    ServerProcess server(dir.path, {"--token-ttl", "1"});
    Device d(dir, "device", server.Url());
    d.Save(Record(150));
    // A live session, because the test has to let real time pass between the read and the commit
    // of one running game.
    LiveSession live(dir.path, {"--data-dir", d.data, "--date", kToday, "--seed", "3", "--server", server.Url()});
    live.Send("wait 0.5\n");
    ASSERT_TRUE(live.WaitFor("cloud", [](const Json& e) { return e["op"] == "read"; }));
    // Real time, well past the token's one second, so the token used for the read cannot serve for
    // the commit.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // the token is gone by now
    live.Send("press Game/Screens/Title/Start\nwait 1.1\ncall ConfirmBox 1\ncall YesInConfirmBox\nwait 15\n");
    ASSERT_TRUE(live.WaitFor("cloud", [](const Json& e) { return e["op"] == "commit"; }));
    // Checked before Finish, while the commit just waited for is expected to be the latest event.
    EXPECT_EQ(live.events.back()["ok"], true);
    ASSERT_EQ(live.Finish(), 0);
    // The commit must have stored the whole record, not merely been reported as done.
    EXPECT_EQ(d.CloudText(), d.File());
}
