/*
 * Turns a clip's recipe text into 16-bit mono samples, computed from oscillators and noise.
 * ParseRecipe finds a kind and a variant by looking for words and a number in the text, and
 * Synthesize hands them to Music or Effect. Both mix into a float buffer, mostly through Play, and
 * end with Buf::Done, which sets the level and converts. The random generator is local to each
 * call and seeded from the kind, variant or theme, so the same recipe gives the same samples and
 * worker threads share no changing state.
 */
#include "platform/gl/synth.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>

namespace platform::gl {

namespace {

constexpr float kTau = 6.2831853f;
constexpr float kPi = 3.14159265f;

// The cast matters: std::tolower is undefined for a negative char, which bytes above 127 can be.
std::string Lower(const std::string& s) {
    std::string o;
    for (char c : s) o += char(std::tolower(static_cast<unsigned char>(c)));
    return o;
}

// The value of the last run of digits, or -1 without one: "star2_v13" gives 13. The bound on v
// stops a long run at four digits, so the int cannot overflow.
int LastNumber(const std::string& s) {
    int n = -1;
    for (size_t i = 0; i < s.size(); ++i)
        if (std::isdigit(static_cast<unsigned char>(s[i]))) {
            size_t j = i;
            int v = 0;
            while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])) && v < 1000) v = v * 10 + (s[j++] - '0');
            n = v;
            i = j;
        }
    return n;
}

// Equal temperament with note 69 at 440 Hz: 12 notes up doubles the frequency, so 81 gives 880.
// Fractions of a note work too.
float Midi(float note) { return 440.0f * std::pow(2.0f, (note - 69) / 12.0f); }

// A xorshift generator. The state must not start at zero, since shifts and xors would keep it
// there for good.
struct Rng {
    uint32_t s;
    uint32_t Next() {
        s ^= s << 13, s ^= s >> 17, s ^= s << 5;
        return s;
    }
    // Keeps 24 bits, as many as a float holds exactly, so the result stays below 1 and never
    // rounds up to it.
    float Unit() { return (Next() & 0xffffff) / float(0x1000000); }
};

// A buffer of floats mixed into, turned into 16-bit at the end.
struct Buf {
    std::vector<float> v;
    // The length is fixed here: Play drops or wraps what falls past the end, so a buffer must be
    // long enough for its last note's release.
    explicit Buf(float seconds) : v(size_t(seconds * kSampleRate), 0.0f) {}
    // Only a mix peaking above 0.98 is scaled down; a quieter one keeps its level. With a peak of
    // 1.4 and gain 0.85, k is 0.85 * 0.7 = 0.595 and the loudest sample becomes about 0.833 *
    // 32000 = 26656. The clamp covers a gain above 1.
    std::vector<int16_t> Done(float gain = 1) {
        float peak = 0;
        for (float x : v) peak = std::max(peak, std::fabs(x));
        float k = gain * (peak > 0.98f ? 0.98f / peak : 1.0f);
        std::vector<int16_t> o(v.size());
        for (size_t i = 0; i < v.size(); ++i) o[i] = int16_t(std::lround(std::clamp(v[i] * k, -1.0f, 1.0f) * 32000));
        return o;
    }
};

enum class Wave { Sine, Square, Triangle, Saw, Noise };

// The phase counts whole periods, not radians, and only its fraction is used. Only Noise draws
// from rng, one number per sample, so adding or moving a noise note changes the random numbers
// that come after it.
float Osc(Wave w, float phase, float duty, Rng& rng) {
    float f = phase - std::floor(phase);
    switch (w) {
        case Wave::Sine: return std::sin(f * kTau);
        case Wave::Square: return f < duty ? 0.8f : -0.8f;
        case Wave::Triangle: return 4 * std::fabs(f - 0.5f) - 1;
        case Wave::Saw: return 2 * f - 1;
        case Wave::Noise: return rng.Unit() * 2 - 1;
    }
    return 0;
}

// A note: pitch sliding from f0 to f1, attack/decay envelope.
struct Note {
    // Times are in seconds and pitches in Hz. The notes below are filled in by position, so the
    // order of these fields must not change. Play divides by len and f0, so both must be above
    // zero.
    float start = 0, len = 0.1f, f0 = 440, f1 = 440, vol = 0.3f;
    Wave wave = Wave::Square;
    float duty = 0.5f, attack = 0.005f, release = 0.05f;
    // The depth as a fraction of the pitch: 0.006 sways it by 0.6 per cent either way.
    float vibrato = 0;
};

// Adds the note to what the buffer already holds, so notes can overlap in any order. It lasts len
// plus release; without wrap, whatever passes the end of the buffer is cut off.
void Play(Buf& b, const Note& n, Rng& rng, bool wrap = false) {
    size_t s0 = size_t(n.start * kSampleRate);
    size_t count = size_t((n.len + n.release) * kSampleRate);
    float phase = 0;
    for (size_t i = 0; i < count; ++i) {
        size_t at = s0 + i;
        if (at >= b.v.size()) {
            if (!wrap) break;
            at %= b.v.size();  // a loop's tail rings into its start
        }
        float t = float(i) / kSampleRate;
        // Stays at 1 after len, so the pitch rests on f1 through the release.
        float k = std::min(1.0f, t / n.len);
        // Slides by ratio, not by Hz, so equal times cover equal musical intervals: from 110 to
        // 440, halfway is 220.
        float f = n.f0 * std::pow(n.f1 / n.f0, k);
        if (n.vibrato > 0) f *= 1 + n.vibrato * std::sin(t * 34);
        // Summed sample by sample, not computed as f * t, so that a changing pitch bends the wave
        // without jumps, which would click.
        phase += f / kSampleRate;
        // The floors under attack and release keep a zero in either from dividing by zero.
        float env = std::min(1.0f, t / std::max(n.attack, 1e-4f));
        if (t > n.len) env *= std::max(0.0f, 1 - (t - n.len) / std::max(n.release, 1e-4f));
        else env *= 1 - 0.35f * k;
        b.v[at] += Osc(n.wave, phase, n.duty, rng) * env * n.vol;
    }
}

std::vector<int16_t> Effect(SoundKind kind, int variant) {
    // Unsigned arithmetic, so that a large variant wraps instead of overflowing.
    Rng rng{0x9e3779b9u + uint32_t(variant) * 7919u + uint32_t(kind) * 104729u};
    // Cycles through 0 to 3 to shade the attack and hit sounds; variant must not be negative, or
    // the remainder would be too.
    float v = float(variant % 4);
    switch (kind) {
        case SoundKind::Click: {
            Buf b(0.12f);
            Play(b, {0, 0.035f, 1320, 990, 0.45f, Wave::Square, 0.25f, 0.001f, 0.03f}, rng);
            Play(b, {0.0f, 0.02f, 2640, 2000, 0.12f, Wave::Sine, 0.5f, 0.001f, 0.02f}, rng);
            return b.Done();
        }
        case SoundKind::Coin: {
            Buf b(0.45f);
            Play(b, {0, 0.07f, Midi(83), Midi(83), 0.35f, Wave::Square, 0.25f, 0.002f, 0.02f}, rng);
            Play(b, {0.07f, 0.25f, Midi(88), Midi(88), 0.35f, Wave::Square, 0.25f, 0.002f, 0.1f}, rng);
            return b.Done();
        }
        case SoundKind::Chest: {
            Buf b(0.9f);
            Play(b, {0, 0.25f, 110, 70, 0.4f, Wave::Triangle, 0.5f, 0.005f, 0.1f}, rng);  // the creak of the lid
            Play(b, {0.0f, 0.2f, 800, 800, 0.08f, Wave::Noise, 0.5f, 0.01f, 0.1f}, rng);
            // Four chimes three semitones apart. The last starts at 0.49 s and rings for 0.4 s,
            // just inside the 0.9 s buffer.
            for (int k = 0; k < 4; ++k)
                Play(b, {0.25f + 0.08f * k, 0.2f, Midi(84.0f + 3 * k), Midi(84.0f + 3 * k), 0.15f, Wave::Sine, 0.5f, 0.003f, 0.2f}, rng);
            return b.Done();
        }
        case SoundKind::Victory: {
            Buf b(2.2f);
            // The three arrays are read with one index: note k starts at at[k] and lasts len[k].
            // They must stay the same length, and the loop's 7 with them.
            const float mel[] = {72, 76, 79, 84, 79, 84, 88};
            const float at[] = {0, 0.13f, 0.26f, 0.39f, 0.65f, 0.78f, 0.95f};
            const float len[] = {0.12f, 0.12f, 0.12f, 0.24f, 0.12f, 0.15f, 0.8f};
            for (int k = 0; k < 7; ++k) {
                Play(b, {at[k], len[k], Midi(mel[k]), Midi(mel[k]), 0.3f, Wave::Square, 0.25f, 0.004f, 0.12f, k == 6 ? 0.004f : 0}, rng);
                Play(b, {at[k], len[k], Midi(mel[k] - 12), Midi(mel[k] - 12), 0.18f, Wave::Triangle, 0.5f, 0.004f, 0.12f}, rng);
            }
            for (float n : {60.0f, 64.0f, 67.0f}) Play(b, {0.95f, 0.8f, Midi(n), Midi(n), 0.12f, Wave::Triangle, 0.5f, 0.01f, 0.3f}, rng);
            return b.Done();
        }
        case SoundKind::Defeat: {
            Buf b(1.8f);
            // Four falling semitones; the last is held and slides one semitone further down, from
            // 64 to 63.
            const float mel[] = {67, 66, 65, 64};
            for (int k = 0; k < 4; ++k)
                Play(b, {0.3f * k, k == 3 ? 0.8f : 0.26f, Midi(mel[k]), Midi(mel[k] - (k == 3 ? 1.0f : 0.0f)), 0.3f, Wave::Square, 0.5f,
                         0.005f, 0.2f, k == 3 ? 0.01f : 0},
                     rng);
            return b.Done();
        }
        case SoundKind::Attack: {  // a whoosh: filtered noise sweeping up
            Buf b(0.4f);
            float lp = 0;
            for (size_t i = 0; i < b.v.size(); ++i) {
                float t = float(i) / kSampleRate;
                // The filter's coefficient: small lets through only the low rumble, larger lets
                // the hiss in. It opens from 0.04 to 0.39 over 0.18 s for v = 0 and 0.33 s for v =
                // 3.
                float k = 0.04f + 0.35f * std::min(1.0f, t / (0.18f + 0.05f * v));
                lp += (rng.Unit() * 2 - 1 - lp) * k;
                float env = std::sin(std::min(1.0f, t / 0.32f) * kPi);
                // Assigned, not added, so this pass must come before any Play into the same
                // buffer.
                b.v[i] = lp * env * 0.9f;
            }
            Play(b, {0.02f, 0.2f, 300 + 120 * v, 900 + 200 * v, 0.08f, Wave::Saw, 0.5f, 0.05f, 0.1f}, rng);
            return b.Done();
        }
        case SoundKind::Hit: {  // a thump and a crack
            Buf b(0.35f);
            // A higher v starts the thump lower (180 Hz down to 90) and the square crack below
            // higher (600 Hz up to 1500).
            Play(b, {0, 0.12f, 180 - 30 * v, 45, 0.7f, Wave::Sine, 0.5f, 0.001f, 0.08f}, rng);
            Play(b, {0, 0.06f, 1000, 1000, 0.45f, Wave::Noise, 0.5f, 0.001f, 0.05f}, rng);
            Play(b, {0.0f, 0.05f, 600 + 300 * v, 200, 0.2f, Wave::Square, 0.5f, 0.001f, 0.04f}, rng);
            return b.Done();
        }
        case SoundKind::Heal: {  // rising sparkles
            Buf b(1.1f);
            for (int k = 0; k < 8; ++k) {
                // Odd steps jump three semitones ahead, so the line zigzags upwards: 76, 81, 80,
                // 85, 84 and so on.
                float n = 76.0f + k * 2 + (k % 2) * 3;
                Play(b, {0.08f * k, 0.14f, Midi(n), Midi(n), 0.18f, Wave::Sine, 0.5f, 0.004f, 0.35f, 0.006f}, rng);
                Play(b, {0.08f * k, 0.14f, Midi(n + 12), Midi(n + 12), 0.05f, Wave::Triangle, 0.5f, 0.004f, 0.3f}, rng);
            }
            return b.Done();
        }
        case SoundKind::Reveal: {
            // The number in the recipe picks the tier: 4 here, 5 and above next, and 0 to 3 fall
            // through to the plain reveal.
            if (variant == 4) {  // a rare unit: a shimmering climb to a bright chord
                Buf b(2.0f);
                Play(b, {0, 0.5f, Midi(55), Midi(79), 0.12f, Wave::Triangle, 0.5f, 0.01f, 0.1f}, rng);
                const float climb[] = {67, 71, 74, 79, 83, 86};
                for (int k = 0; k < 6; ++k)
                    Play(b, {0.35f + 0.07f * k, 0.16f, Midi(climb[k]), Midi(climb[k]), 0.14f, Wave::Square, 0.25f, 0.003f, 0.25f}, rng);
                for (float n : {67.0f, 71.0f, 74.0f, 79.0f})
                    Play(b, {0.8f, 0.7f, Midi(n), Midi(n), 0.11f, Wave::Sine, 0.5f, 0.01f, 0.5f, 0.004f}, rng);
                for (int k = 0; k < 7; ++k) {  // sparkles over the chord
                    float n = 91.0f + float(k % 3) * 4;
                    Play(b, {0.85f + 0.11f * k, 0.05f, Midi(n), Midi(n), 0.06f, Wave::Sine, 0.5f, 0.002f, 0.25f}, rng);
                }
                return b.Done();
            }
            if (variant >= 5) {  // a legend: a drum roll, a fanfare and a long ringing chord
                Buf b(2.9f);
                // Fourteen noise bursts 35 ms apart, growing from 0.05 to about 0.21 in volume;
                // the last starts at 0.455 s, right before the boom at 0.5 s.
                for (int k = 0; k < 14; ++k)
                    Play(b, {0.035f * k, 0.03f, 900, 900, 0.05f + 0.012f * k, Wave::Noise, 0.5f, 0.002f, 0.03f}, rng);
                Play(b, {0.5f, 0.25f, 110, 48, 0.6f, Wave::Sine, 0.5f, 0.002f, 0.3f}, rng);  // the boom
                const float mel[] = {67, 72, 76, 79, 84};
                const float at[] = {0.5f, 0.62f, 0.74f, 0.86f, 1.05f};
                for (int k = 0; k < 5; ++k) {
                    const float len = k == 4 ? 1.2f : 0.1f;
                    Play(b, {at[k], len, Midi(mel[k]), Midi(mel[k]), 0.2f, Wave::Saw, 0.5f, 0.01f, 0.5f, k == 4 ? 0.005f : 0}, rng);
                    Play(b, {at[k], len, Midi(mel[k] - 12), Midi(mel[k] - 12), 0.14f, Wave::Square, 0.5f, 0.01f, 0.5f}, rng);
                }
                for (float n : {60.0f, 64.0f, 67.0f, 72.0f})
                    Play(b, {1.05f, 1.2f, Midi(n), Midi(n), 0.1f, Wave::Triangle, 0.5f, 0.02f, 0.6f}, rng);
                for (int k = 0; k < 12; ++k) {  // a glitter falling from the top
                    // Falls 1.5 semitones a step with odd steps 3 lower: 100, 95.5, 97, 92.5.
                    float n = 100.0f - float(k) * 1.5f - float(k % 2) * 3;
                    Play(b, {1.1f + 0.09f * k, 0.05f, Midi(n), Midi(n), 0.05f, Wave::Sine, 0.5f, 0.002f, 0.3f}, rng);
                }
                return b.Done();
            }
            Buf b(1.4f);
            Play(b, {0, 0.6f, Midi(60), Midi(84), 0.15f, Wave::Triangle, 0.5f, 0.01f, 0.1f}, rng);
            for (float n : {72.0f, 76.0f, 79.0f, 84.0f}) Play(b, {0.6f, 0.5f, Midi(n), Midi(n), 0.12f, Wave::Sine, 0.5f, 0.005f, 0.3f}, rng);
            return b.Done();
        }
        case SoundKind::Error: {
            Buf b(0.35f);
            Play(b, {0, 0.1f, 220, 220, 0.35f, Wave::Square, 0.5f, 0.002f, 0.02f}, rng);
            Play(b, {0.13f, 0.14f, 185, 185, 0.35f, Wave::Square, 0.5f, 0.002f, 0.05f}, rng);
            return b.Done();
        }
        default: {
            Buf b(0.2f);
            // Nine pitches, from 500 Hz for variant 0 to 1220 Hz for variant 8, then round again.
            float f = 500 + 90 * float(variant % 9);
            Play(b, {0, 0.08f, f, f * 1.2f, 0.3f, Wave::Triangle, 0.5f, 0.002f, 0.06f}, rng);
            return b.Done();
        }
    }
}

struct Style {
    float bpm;
    int root;                // midi
    // Semitones above the root for the seven degrees.
    int scale[7];
    // One entry for each of the eight bars in Music; degrees count from 0, so 4 is the fifth.
    int chords[8];           // scale degree of each bar's chord
    Wave lead;
    float duty;
    float drums;             // 0 none .. 1 busy
    float swing;
};

// The case numbers must match the order of the cup names in ParseRecipe.
Style StyleFor(int theme) {
    static const int major[7] = {0, 2, 4, 5, 7, 9, 11},
                     harmonic[7] = {0, 2, 3, 5, 7, 8, 11}, dorian[7] = {0, 2, 3, 5, 7, 9, 10},
                     phrygian[7] = {0, 1, 3, 5, 6, 8, 10};
    Style s{};
    // The chord list must not exceed eight entries, as the copy is unchecked; a shorter one would
    // leave the remaining bars on degree 0.
    auto set = [&](float bpm, int root, const int* sc, std::initializer_list<int> ch, Wave w, float duty, float drums) {
        s.bpm = bpm, s.root = root, s.lead = w, s.duty = duty, s.drums = drums;
        std::copy(sc, sc + 7, s.scale);
        int i = 0;
        for (int c : ch) s.chords[i++] = c;
    };
    switch (theme) {
        case 1: set(118, 55, major, {0, 3, 4, 3, 0, 3, 4, 0}, Wave::Triangle, 0.5f, 0.4f); break;         // Beginner: sunny
        case 2: set(128, 62, major, {0, 4, 5, 3, 0, 4, 3, 4}, Wave::Square, 0.5f, 0.6f); break;           // Standard
        case 3: set(136, 57, dorian, {0, 6, 5, 6, 0, 3, 6, 4}, Wave::Square, 0.25f, 0.75f); break;        // Advanced
        case 4: set(148, 52, harmonic, {0, 3, 4, 0, 5, 3, 4, 4}, Wave::Saw, 0.5f, 0.9f); break;           // Elite
        case 5: set(164, 54, phrygian, {0, 1, 0, 6, 0, 1, 4, 1}, Wave::Square, 0.125f, 1.0f); break;      // Chaos
        default: set(108, 60, major, {0, 5, 3, 4, 0, 5, 3, 4}, Wave::Square, 0.25f, 0.35f); break;        // menu
    }
    return s;
}

std::vector<int16_t> Music(int theme) {
    Style st = StyleFor(theme);
    Rng rng{0x1234567u + uint32_t(theme) * 2654435761u};
    const int bars = 8, beats = 4;
    float beat = 60.0f / st.bpm;
    // Exactly eight bars long, so the looped clip comes round on the beat: at 108 bpm, 32 beats of
    // 0.556 s make about 17.8 s.
    Buf b(bars * beats * beat);
    // Turns a scale degree into a midi note, with degrees from 7 up running into the next octave.
    // Degree 8 at octave -2 with root 60 in major is 60 + 2 - 12 = 50.
    auto note = [&](int degree, int octave) {
        int d = ((degree % 7) + 7) % 7;
        int o = octave + (degree < 0 ? -1 : degree / 7);
        return float(st.root + st.scale[d] + 12 * o);
    };
    // bass and chords
    for (int bar = 0; bar < bars; ++bar) {
        int c = st.chords[bar];
        for (int k = 0; k < beats * 2; ++k) {
            float t = (bar * beats + k * 0.5f) * beat;
            // In eighths the bass goes root, octave, root, fifth, twice a bar.
            int deg = c + ((k % 4 == 3) ? 4 : (k % 2 ? 7 : 0));
            Play(b, {t, beat * 0.42f, Midi(note(deg, -2)), Midi(note(deg, -2)), 0.26f, Wave::Triangle, 0.5f, 0.004f, 0.04f}, rng, true);
        }
        for (int k = 0; k < beats * 4; ++k) {  // a soft arpeggio
            float t = (bar * beats + k * 0.25f) * beat;
            // Three chord notes over sixteenths, so the pattern shifts against the beat and starts
            // afresh with each bar.
            int deg = c + (k % 3) * 2;
            Play(b, {t, beat * 0.2f, Midi(note(deg, 0)), Midi(note(deg, 0)), 0.05f, Wave::Square, 0.5f, 0.002f, 0.05f}, rng, true);
        }
    }
    // melody: a walk over the scale, phrases of two bars, the second half
    // repeating the first with a new ending
    std::vector<std::pair<float, int>> phrase;  // (beat offset in 4 bars, degree or -99 rest)
    int deg = 4;
    // 32 eighths, or four bars, played twice below. No noise is drawn before this loop, so the
    // tune depends on the theme's seed alone; a noise note mixed in earlier would change the
    // melody.
    for (int k = 0; k < 4 * beats * 2; ++k) {
        float r = rng.Unit();
        // Rests fall only off the beat; on the beat the same low r means a step up.
        if (r < 0.18f && k % 2 == 1) {
            phrase.push_back({k * 0.5f, -99});
            continue;
        }
        int step = r < 0.5f ? 1 : r < 0.8f ? -1 : r < 0.9f ? 2 : -2;
        deg = std::clamp(deg + step, 0, 11);
        // Each bar opens on its chord's root or third, in the octave the walk has reached. With
        // chord 5 and the walk at 9, that is 12 or 14. This may pass the limit of 11, and the next
        // step clamps it back.
        if (k % 8 == 0) deg = st.chords[(k / 8) % 8] + 7 * (deg >= 7) + 2 * (rng.Unit() < 0.5f);
        phrase.push_back({k * 0.5f, deg});
    }
    for (int half = 0; half < 2; ++half) {
        for (size_t i = 0; i < phrase.size(); ++i) {
            // A copy, so the new ending below leaves the stored phrase as it was.
            auto [at, d] = phrase[i];
            if (d == -99) continue;
            // The last two beats of the repeat become degree 4, then 7, the root an octave up, so
            // the loop closes at home. Rests were skipped above and stay rests.
            if (half == 1 && at >= 14) d = (at >= 15 ? 7 : 4 + int(at - 14) * 2);
            float len = beat * 0.45f;
            // A note before a rest is held through most of it.
            if (i + 1 < phrase.size() && phrase[i + 1].second == -99) len = beat * 0.9f;
            float t = (half * 4 * beats + at) * beat;
            float f = Midi(note(d, 1) - (theme == 0 ? 0 : 0));
            Play(b, {t, len, f, f, 0.16f, st.lead, st.duty, 0.004f, 0.06f, 0.003f}, rng, true);
        }
    }
    // drums
    if (st.drums > 0) {
        for (int k = 0; k < bars * beats * 2; ++k) {
            float t = k * 0.5f * beat;
            bool downbeat = k % 2 == 0;
            int beatIndex = k / 2 % beats;
            // The kick falls on the first and third beats, or on all four when drums is above 0.8;
            // the noise hit below takes the second and fourth.
            if (downbeat && (beatIndex == 0 || beatIndex == 2 || (st.drums > 0.8f)))
                Play(b, {t, 0.09f, 150, 45, 0.5f * st.drums + 0.2f, Wave::Sine, 0.5f, 0.001f, 0.05f}, rng, true);
            if (downbeat && (beatIndex == 1 || beatIndex == 3))
                Play(b, {t, 0.07f, 1000, 1000, 0.22f * st.drums + 0.05f, Wave::Noise, 0.5f, 0.001f, 0.06f}, rng, true);
            Play(b, {t, 0.02f, 1000, 1000, 0.05f + 0.04f * st.drums, Wave::Noise, 0.5f, 0.001f, 0.015f}, rng, true);
        }
    }
    if (theme == 5) {  // chaos: a growl under everything
        // Must follow all the mixing, since it distorts the sum and not each note. tanh stays
        // within 1, so the result stays within 0.8 and Done has no peak to scale down.
        for (size_t i = 0; i < b.v.size(); ++i) b.v[i] = std::tanh(b.v[i] * 1.6f) * 0.8f;
    }
    return b.Done(0.85f);
}

}  // namespace

// Words are matched anywhere in the text and the first test that fits wins, so the order of the
// tests is part of the result: "gold" also holds "go", but reaches the coin test first.
SoundRecipe ParseRecipe(const AudioClip& clip) {
    std::string r = Lower(clip.recipe.empty() ? clip.name : clip.recipe);
    std::string n = Lower(clip.name);
    auto has = [&](const char* w) { return r.find(w) != std::string::npos; };
    int num = LastNumber(r);
    // A number in the recipe wins over one in the name: recipe "reveal" with name "star5" gives 5.
    if (num < 0) num = LastNumber(n);
    SoundRecipe out;
    // Tested before the effects, so that "menu music" becomes the menu theme and not a click.
    if (clip.music || has("music") || has("theme") || has("loop") || has("bgm")) {
        out.kind = SoundKind::Music;
        static const char* cups[] = {"menu", "beginner", "standard", "advanced", "elite", "chaos"};
        out.variant = -1;
        // A cup's name beats the number, and if several names occur the last in the list wins.
        for (int k = 0; k < 6; ++k)
            if (r.find(cups[k]) != std::string::npos) out.variant = k;
        if (out.variant < 0) {
            // musicN names the cups from 1 (music1 = Beginner) or from 0; clamp
            out.variant = num < 0 ? 0 : std::clamp(num, 0, 5);
        }
        return out;
    }
    // Without a number this is 0, never -1, as Effect needs.
    out.variant = std::max(0, num);
    if (has("click") || has("tap") || has("button") || has("menu")) out.kind = SoundKind::Click;
    else if (has("victory") || has("win") || has("fanfare") || has("clear")) out.kind = SoundKind::Victory;
    else if (has("defeat") || has("lose") || has("fail") || has("gameover")) out.kind = SoundKind::Defeat;
    else if (has("coin") || has("buy") || has("gold") || has("sell") || has("cash")) out.kind = SoundKind::Coin;
    else if (has("chest") || has("open") || has("box")) out.kind = SoundKind::Chest;
    else if (has("heal") || has("sparkle") || has("cure")) out.kind = SoundKind::Heal;
    else if (has("attack") || has("swing") || has("slash") || has("whoosh") || has("swoosh")) out.kind = SoundKind::Attack;
    else if (has("hit") || has("punch") || has("impact") || has("damage") || has("hurt")) out.kind = SoundKind::Hit;
    else if (has("reveal") || has("star") || has("new") || has("ready") || has("start") || has("go")) out.kind = SoundKind::Reveal;
    else if (has("error") || has("deny") || has("no")) out.kind = SoundKind::Error;
    else out.kind = SoundKind::Blip;
    return out;
}

std::vector<int16_t> Synthesize(const SoundRecipe& r) {
    if (r.kind == SoundKind::Music) return Music(std::clamp(r.variant, 0, 5));
    return Effect(r.kind, r.variant);
}

}  // namespace platform::gl
