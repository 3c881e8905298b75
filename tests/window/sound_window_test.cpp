// The sound device as the window opens it: on a thread of its own while the
// game plays. OpenAL Soft is pointed (ALSOFT_CONF) at its wave writer, so
// what the player would hear lands in a file, or at an ALSA card that does
// not exist, so the device fails the same way on every machine.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "common/run_game.h"
#include "display.h"
#include "platform/gl/sound_device.h"

using namespace testing_support;
using platform::AudioClip;
using platform::gl::SoundDevice;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// A wave writer's capture (mono, 16 bit, as the config below asks): the
// loudness of each tenth of a second.
std::vector<double> Loudness(const std::string& wav) {
    std::string d = ReadAll(wav);
    std::vector<double> out;
    size_t data = d.find("data");
    if (d.size() < 44 || d.compare(0, 4, "RIFF") != 0 || data == std::string::npos) return out;
    const size_t step = 4410;  // 0.1 s at 44.1 kHz
    std::vector<int16_t> pcm((d.size() - data - 8) / 2);
    std::memcpy(pcm.data(), d.data() + data + 8, pcm.size() * 2);
    for (size_t at = 0; at + step <= pcm.size(); at += step) {
        double s = 0;
        for (size_t k = at; k < at + step; ++k) s += double(pcm[k]) * pcm[k];
        out.push_back(std::sqrt(s / double(step)));
    }
    return out;
}

std::string WaveConfig(const TempDir& dir) {
    std::string conf = dir.path + "/alsoft.conf";
    std::ofstream(conf) << "[general]\ndrivers = wave\nchannels = mono\nsample-type = int16\nfrequency = 44100\n"
                           "[wave]\nfile = " << dir.path << "/heard.wav\n";
    return conf;
}

std::string NoCardConfig(const TempDir& dir) {
    std::string conf = dir.path + "/alsoft.conf";
    std::ofstream(conf) << "[general]\ndrivers = alsa\n[alsa]\ndevice = chibi-no-such-card\n";
    return conf;
}

// Plays: waits for the title, taps Start with the keyboard (its sound, and
// the menu's music a second later), waits for the menu and `listen`
// seconds, then ends the game. Returns the exit code; stderr in `err`.
int PlayToTheMenu(const TempDir& dir, const std::string& conf, const std::string& err, double listen) {
    std::string out = dir.path + "/play.txt";
    std::string play =
        "ALSOFT_CONF=" + conf + " CHIBI_STARTUP_TRACE=1 "
        "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\" stdbuf -oL " +
        std::string(CHIBI_BINARY) + " --data-dir " + dir.path + "/data --seed 3 --date 2026/03/07 >" + out + " 2>" +
        err + " & pid=$!; "
        "saw() { n=0; until grep -q \"$1\" " + out + "; do n=$((n+1)); [ $n -gt 150 ] && return 1; sleep 0.2; done; }; "
        "saw '\"titleUI\",\"shown\":true' || exit 9; sleep 0.5; "
        "w=$(xdotool search --name '^Chibi Cup$' | head -1); xdotool windowfocus $w; sleep 0.3; "
        "xdotool key --window $w Return; saw '\"clip\":\"menuMusic\",\"action\":\"delayed\"' || exit 10; "
        "sleep " + std::to_string(listen) + "; kill -TERM $pid; wait $pid";
    return RunProgram({"/usr/bin/timeout", "90", "/bin/sh", "-c", play}).exitCode;
}

}  // namespace

TEST(WindowSound, TheStartSoundAndTheMenuMusicAreHeard) {
    REQUIRE_DISPLAY();
    if (RunProgram({"/bin/sh", "-c", "command -v xdotool"}).exitCode != 0)
        GTEST_SKIP() << "xdotool is missing (scripts/install-deps window)";
    TempDir dir;
    std::string err = dir.path + "/play.err";
    ASSERT_EQ(PlayToTheMenu(dir, WaveConfig(dir), err, 2.5), 0) << ReadAll(err);
    std::string said = ReadAll(err);
    EXPECT_EQ(said.find("runs silent"), std::string::npos) << said;
    std::vector<double> heard = Loudness(dir.path + "/heard.wav");
    // The device opened while the title showed, silent (the title plays
    // nothing); the tap's sound and the menu's music then play, and the
    // music goes on to the end.
    ASSERT_GT(heard.size(), 20u) << "seconds captured: " << heard.size() / 10.0;
    EXPECT_LT(heard.front(), 1.0);
    size_t loud = 0;
    for (double l : heard) loud += l > 100;
    EXPECT_GT(loud, 15u) << "tenths of a second heard";
    EXPECT_GT(heard.back(), 100) << "the music stopped";
}

TEST(WindowSound, WithoutASoundDeviceTheGamePlaysSilentAndSaysSoOnce) {
    REQUIRE_DISPLAY();
    if (RunProgram({"/bin/sh", "-c", "command -v xdotool"}).exitCode != 0)
        GTEST_SKIP() << "xdotool is missing (scripts/install-deps window)";
    TempDir dir;
    std::string err = dir.path + "/play.err";
    ASSERT_EQ(PlayToTheMenu(dir, NoCardConfig(dir), err, 0.5), 0) << ReadAll(err);
    std::string said = ReadAll(err);
    const std::string silent = "chibicup: no sound device: the game runs silent\n";
    size_t at = said.find(silent);
    ASSERT_NE(at, std::string::npos) << said;
    EXPECT_EQ(said.find(silent, at + 1), std::string::npos) << said;
    // the sound libraries' probing kept off the terminal, the game's own lines not
    EXPECT_EQ(said.find("ALSA lib"), std::string::npos) << said;
    EXPECT_EQ(said.find("AL lib"), std::string::npos) << said;
    EXPECT_NE(said.find("title's first seen frame drawn"), std::string::npos) << said;
}

// While the device opens, what another thread writes to stderr still
// reaches it, in order and whole; only the sound libraries' lines do not.
// Effects asked for before the device is open are dropped (heard late they
// would no longer go with what made them); music waits and starts on open.
TEST(WindowSound, OpeningLetsOtherThreadsSpeakAndMusicWaitsForTheDevice) {
    TempDir dir;
    const std::string conf = NoCardConfig(dir);
    ASSERT_EQ(setenv("ALSOFT_CONF", conf.c_str(), 1), 0);
    std::string log = dir.path + "/stderr.txt";
    std::fflush(stderr);
    int saved = dup(2), file = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    dup2(file, 2);
    close(file);
    SoundDevice sound;
    AudioClip music{"menuMusic", "music-menu", true}, click{"menuSFX", "click", false};
    sound.StartMusic(music);
    sound.PlayOnce(click);
    std::thread other([] {
        for (int k = 0; k < 200; ++k) {
            std::fprintf(stderr, "chibicup: line %d of the other thread\n", k);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::string message;
    bool opened = sound.Open(message);
    other.join();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    EXPECT_FALSE(opened);
    EXPECT_EQ(message, "no sound device: the game runs silent");
    EXPECT_TRUE(sound.Silent());
    sound.StartMusic(music);  // silent from then on, and no crash
    sound.PlayOnce(click);
    sound.SetVolumes(0.5, 0.5);
    std::string text = ReadAll(log);
    std::string expected;
    for (int k = 0; k < 200; ++k) expected += "chibicup: line " + std::to_string(k) + " of the other thread\n";
    EXPECT_EQ(text, expected);
}

TEST(WindowSound, BeforeTheDeviceOpensMusicWaitsAndEffectsAreDropped) {
    TempDir dir;
    const std::string conf = WaveConfig(dir);
    ASSERT_EQ(setenv("ALSOFT_CONF", conf.c_str(), 1), 0);
    AudioClip music{"menuMusic", "music-menu", true}, start{"startSFX", "start", false};
    struct Case {
        const char* asked;
        bool music, heard;
    } cases[] = {{"the menu's music", true, true}, {"the start sound", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        {
            SoundDevice sound;
            sound.SetVolumes(1.0, 1.0);
            if (c.music)
                sound.StartMusic(music);
            else
                sound.PlayOnce(start);
            std::string message;
            ASSERT_TRUE(sound.Open(message)) << message;
            EXPECT_EQ(sound.CurrentMusic(), c.music ? "menuMusic" : "");
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
        }
        std::vector<double> heard = Loudness(dir.path + "/heard.wav");
        ASSERT_GT(heard.size(), 5u);
        size_t loud = 0;
        for (double l : heard) loud += l > 100;
        std::string tenths;
        for (double l : heard) tenths += std::to_string(int(l)) + " ";
        if (c.heard) {
            // From soon after the device's start to its end: the first
            // tenths may be quiet while the music's first sound is made on a
            // loaded machine (a sanitizer build beside a dozen others: three
            // tenths), never a gap once it plays.
            size_t first = 0;
            while (first < heard.size() && heard[first] <= 100) ++first;
            EXPECT_LE(first, heard.size() / 2) << "the music from the device's start: " << tenths;
            EXPECT_GE(loud + 2, heard.size() - first) << "the music without a gap: " << tenths;
        } else {
            EXPECT_EQ(loud, 0u);
        }
    }
}
