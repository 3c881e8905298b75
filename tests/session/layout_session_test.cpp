// Every screen at five window shapes, read from the dump's `layout` as a
// tester would: buttons big enough to tap at the phone's size, text big
// enough to read, text inside the plate it sits on, no two tappable buttons
// on top of each other, nothing outside the window.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "common/run_game.h"

using namespace testing_support;
using platform::Json;

namespace {

// Title to the ad, one dump a screen. A line-up of two (so the second cup
// opens and a fall offers the continue), a day since the last play (so the
// daily box pops up), no gold (so a purchase shows the error box first).
// The fight is seen with every badge up (the longest texts a generated
// unit can give) and a bar on its way down.
const char* kTour = R"(wait 0.5
dump
press Game/Screens/Title/Start
wait 1.1
dump
press Game/Screens/ObtainBox/Panel/Okay
wait 9
dump
wait 4.1
dump
press Game/Screens/UnitPreview/Detail/Close
press Game/Screens/Units/Back
wait 0.6
press Game/Screens/MainMenu/Shop
wait 0.6
dump
press Game/Screens/Shop/Box3/Buy
wait 0.3
dump
press Game/Screens/ErrorBox/Panel/Close
gold 500
press Game/Screens/Shop/Box1/Buy
wait 0.3
dump
press Game/Screens/ConfirmBox/Panel/No
press Game/Screens/Shop/Back
wait 0.6
press Game/Screens/MainMenu/Credits
wait 0.6
dump
press Game/Screens/Credits/Back
wait 0.6
press Game/Screens/MainMenu/Achievements
wait 0.6
dump
press GameServicesAchievements/Panel/Close
wait 0.3
press Game/Screens/MainMenu/Settings
wait 0.6
dump
press Settings/Panel/Back
wait 0.3
press Game/Screens/MainMenu/Cups
wait 0.6
dump
press Game/Screens/BattleSelect/Cup1/Enter
press Game/Screens/ConfirmBox/Panel/Yes
wait 0.6
dump
enemy 400 0:500:100:Crush
press Game/Screens/Battle/Intro/Start
wait 0.5
pending player 40 70 50
pending enemy 75 25 200
hp enemy 150
wait 0.2
dump
pending player 0 0 0
pending enemy 0 0 0
hp player 1
rig int 0 0 0
press Game/Screens/Battle/Buttons/Group0/Move0
press Game/Screens/Battle/Buttons/Confirm
wait 16.5
dump
press Game/Screens/Battle/Continue/Yes
wait 0.5
dump
)";

struct Stop {
    const char* name;
    const char* screen;  // a screen that must be shown there ("" : only the 3D view)
};
const Stop kStops[] = {
    {"title", "titleUI"},       {"daily box", "obtainBoxUI"}, {"reveal", ""},
    {"roster", "unitPreviewUI"}, {"shop", "shopUI"},          {"error box", "noMoneyBoxUI"},
    {"confirm box", "confirmBoxUI"}, {"credits", "creditsUI"}, {"achievements", "achievementsUI"},
    {"settings", "settingsUI"},          {"cups", "battleSelectUI"},  {"battle intro", "introUI"}, {"fight", "buttonsUI"},
    {"continue offer", "adsUI"}, {"ad", "adVideoUI"},
};

Json Unit(const std::string& name, int slot, int hp) {
    return Json{{"selected", slot}, {"name", name}, {"model", 12}, {"animation", 105}, {"face", 5}, {"rarity", 3},
                {"hp", hp}, {"moves", Json::array({Json{{"name", "Kick"}, {"type", 0}, {"amount", 30}, {"rate", 90},
                                                        {"animation", 16}}})}};
}

struct Box {
    double x, y, w, h;
};
Box BoxOf(const Json& a) { return {a[0].get<double>(), a[1].get<double>(), a[2].get<double>(), a[3].get<double>()}; }
bool Within(const Box& in, const Box& out, double slack) {
    return in.x >= out.x - slack && in.y >= out.y - slack && in.x + in.w <= out.x + out.w + slack &&
           in.y + in.h <= out.y + out.h + slack;
}
bool Overlap(const Box& a, const Box& b) {
    return std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x) > 0.5 &&
           std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y) > 0.5;
}

// The version badge sits clear of everything else on a screen, not even
// touching: its faults as "the version badge covers: path".
void BadgeFaults(const Json& dump, const char* where, std::map<std::string, std::string>& out) {
    for (const Json& v : dump["layout"]) {
        if (v["path"] != "Game/Screens/Version") continue;
        Box b = BoxOf(v["rect"]);
        Box around{b.x - 1, b.y - 1, b.w + 2, b.h + 2};
        for (const Json& e : dump["layout"])
            if (e["path"] != v["path"] && Overlap(around, BoxOf(e["rect"])))
                out.emplace("the version badge covers: " + e["path"].get<std::string>(), where);
    }
}

// What breaks a rule, as "rule: path", with the first screen it was seen on.
// `safe` is the part of the window no notch covers.
std::map<std::string, std::string> Faults(const std::vector<Json>& dumps, const Box& safe, bool phone) {
    std::map<std::string, std::string> out;
    auto add = [&](const std::string& rule, const std::string& path, const char* where) {
        out.emplace(rule + ": " + path, where);
    };
    for (size_t i = 0; i < dumps.size() && i < std::size(kStops); ++i) {
        const char* where = kStops[i].name;
        std::vector<std::pair<std::string, Box>> tappable;
        BadgeFaults(dumps[i], where, out);
        for (const Json& e : dumps[i]["layout"]) {
            const std::string path = e["path"];
            Box r = BoxOf(e["rect"]);
            if (!Within(r, safe, 0.5)) add("outside the window or under its insets", path, where);
            if (e["kind"] == "label") {
                if (e["textHeight"].get<double>() < 12 - 1e-3) add("text under 12 px", path, where);
                Box t = BoxOf(e["textRect"]);
                // A pixel of slack: the fitted block may round over its box.
                if (!Within(t, r, 1)) add("text outside its label", path, where);
                if (e.contains("plate") && !Within(t, BoxOf(e["plate"]), 1)) add("text outside its plate", path, where);
            } else if (e["reachable"] == true) {
                if (phone && (r.w < 44 - 1e-3 || r.h < 44 - 1e-3)) add("button under 44 px", path, where);
                for (auto& [other, o] : tappable)
                    if (Overlap(r, o)) add("buttons overlap", other + " / " + path, where);
                tappable.push_back({path, r});
            }
        }
    }
    return out;
}

// The phone-size buttons still short of 44 px: a fault that is not listed
// fails, and so does a listed one that is gone (take it off the list). It is
// empty: every button reaches 44 px on the compact canvas.
const std::set<std::string> kPhoneShortfalls = {};

// The tour's dumps at a window size and safe-area inset ("L,T,R,B").
std::vector<Json> Tour(int w, int h, const std::string& inset) {
    TempDir d;
    std::string data = d.path + "/data";
    std::filesystem::create_directories(data + "/SavedGames");
    std::ofstream(data + "/Save.data")
        << Json{{"gold", 0}, {"rarity", 3}, {"date", "2026/03/06"}, {"units", {Unit("Aiko", 1, 150), Unit("Bo", 2, 900)}}}
               .dump();
    std::ofstream(data + "/SavedGames/achievements.json") << R"({"profile":"Player","achievements":{}})";
    auto r = RunGame(d, kTour,
                     {"--seed", "3", "--date", "2026/03/07", "--window-size", std::to_string(w) + "x" + std::to_string(h),
                      "--safe-area", inset},
                     data);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    auto dumps = r.Of("dump");
    EXPECT_EQ(dumps.size(), std::size(kStops));
    return dumps;
}

}  // namespace

TEST(LayoutSession, EveryScreenAtEveryWindowShapeKeepsItsLayoutRules) {
    // `phone`: laid out for touch (a phone, a small tablet, a tall window
    // on the compact canvas), every button 44 px. The notched phone
    // keeps everything out of its left, right and bottom insets.
    struct Shape {
        int w, h;
        bool phone;
        int left = 0, top = 0, right = 0, bottom = 0;
    } shapes[] = {{844, 390, true},  {1024, 768, true},  {1280, 720, false},        {1920, 1080, false},
                  {720, 1280, true}, {844, 390, true, 47, 0, 47, 21}, {1280, 720, false, 0, 40, 0, 0}};
    for (const Shape& s : shapes) {
        std::string inset = std::to_string(s.left) + "," + std::to_string(s.top) + "," + std::to_string(s.right) + "," +
                            std::to_string(s.bottom);
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + " inset " + inset);
        auto dumps = Tour(s.w, s.h, inset);
        ASSERT_EQ(dumps.size(), std::size(kStops));
        for (size_t i = 0; i < dumps.size(); ++i) {
            const auto& screens = dumps[i]["screens"];
            if (*kStops[i].screen) {
                EXPECT_NE(std::find(screens.begin(), screens.end(), kStops[i].screen), screens.end())
                    << kStops[i].name << ": " << screens.dump();
            }
            EXPECT_FALSE(dumps[i]["layout"].empty()) << kStops[i].name;
        }
        Box safe{double(s.left), double(s.top), double(s.w - s.left - s.right), double(s.h - s.top - s.bottom)};
        auto faults = Faults(dumps, safe, s.phone);
        std::set<std::string> shortSeen;
        for (auto& [fault, where] : faults) {
            const std::string small = "button under 44 px: ";
            if (fault.rfind(small, 0) == 0 && kPhoneShortfalls.count(fault.substr(small.size()))) {
                shortSeen.insert(fault.substr(small.size()));
                continue;
            }
            ADD_FAILURE() << where << ": " << fault;
        }
        if (s.phone) {
            for (const auto& path : kPhoneShortfalls)
                EXPECT_TRUE(shortSeen.count(path)) << path << " is 44 px now: take it off the list";
        }
    }
}

TEST(LayoutSession, TheVersionBadgeTouchesNoHeaderOrButtonOnAnyScreenAtMoreWindowSizes) {
    // Sizes players' windows have besides the five above: small and odd
    // desktop windows, ultra-wide and 4K screens, tablets held either way.
    const std::pair<int, int> sizes[] = {{640, 360},  {800, 600},   {1366, 768}, {1440, 900}, {2560, 1080},
                                         {3840, 2160}, {1080, 1920}, {768, 1024}, {1180, 820}};
    for (auto [w, h] : sizes) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        auto dumps = Tour(w, h, "0,0,0,0");
        std::map<std::string, std::string> faults;
        size_t seen = 0;
        for (size_t i = 0; i < dumps.size() && i < std::size(kStops); ++i) {
            BadgeFaults(dumps[i], kStops[i].name, faults);
            for (const Json& e : dumps[i]["layout"]) seen += e["path"] == "Game/Screens/Version";
        }
        EXPECT_EQ(seen, dumps.size()) << "the badge is on every screen";
        for (auto& [fault, where] : faults) ADD_FAILURE() << where << ": " << fault;
    }
}
