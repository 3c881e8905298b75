// The game's sounds, made by our own synthesiser from each clip's recipe:
// short effects (click, coin, chest, victory, defeat, attacks, hits, heal)
// and looping music (the menu theme and one theme a cup). Recipes are
// words, matched loosely: "click", "victory", "attack2", "hit1", "heal",
// "music menu", "music 3", "chaos" ...; a trailing number picks a variant
// of an effect or a cup's theme. Mono 16-bit samples; no GL, no device.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio.h"

namespace platform::gl {

constexpr int kSampleRate = 22050;

enum class SoundKind { Click, Coin, Chest, Victory, Defeat, Attack, Hit, Heal, Reveal, Error, Music, Blip };

struct SoundRecipe {
    SoundKind kind = SoundKind::Blip;
    int variant = 0;  // music: 0 menu, 1..5 the cups; effects: 0, 1, ...
};

SoundRecipe ParseRecipe(const AudioClip& clip);
std::vector<int16_t> Synthesize(const SoundRecipe& r);
inline std::vector<int16_t> Synthesize(const AudioClip& clip) { return Synthesize(ParseRecipe(clip)); }

}  // namespace platform::gl
