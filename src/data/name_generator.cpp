/*
 * Makes names and animation codes at random by taking entries from fixed tables. The public
 * methods are thin wrappers: each hands a table to the helper Pick, which asks the shared random
 * source for an index and returns the entry there. A move name joins two such picks, a word chosen
 * by the move's type and an adjective. The only state involved is that random source, so the
 * number and order of draws decide what later callers get from the same seed.
 */
#include "data/name_generator.h"

#include "platform/random.h"

// Table order matters for reproducing draws; keep it.
const std::array<std::string_view, 211> NameGenerator::names = {
    "Alison", "Amelia", "Amy", "Anna", "Anne", "Ava", "Bella", "Chloe", "Diana",
    "Donna", "Dorothy", "Emma", "Fiona", "Grace", "Karen", "Lillian", "Lily",
    "Lisa", "Madeleine", "Maria", "Mary", "Molly", "Natalie", "Nicola",
    "Penelope", "Pippa", "Rose", "Ruth", "Sally", "Samantha", "Sarah", "Sonia",
    "Sophie", "Sue", "Una", "Wanda", "Zoe", "Ai", "Aiko", "Aimi", "Aina",
    "Airi", "Akane", "Akari", "Akemi", "Aki", "Akiko", "Akira", "Ami", "Aoi",
    "Asuka", "Atsuko", "Aya", "Ayaka", "Ayako", "Ayame", "Ayane", "Ayano",
    "Chihiro", "Chika", "Chikako", "Chinatsu", "Chiyo", "Chiyoko", "Cho",
    "Chou", "Chouko", "Emi", "Etsuko", "Fuyuko", "Hana", "Hanae", "Hanako",
    "Haru", "Haruka", "Haruko", "Haruna", "Hibiki", "Hikari", "Hikaru", "Hina",
    "Hinata", "Hiroko", "Hitomi", "Honoka", "Hoshi", "Hoshiko", "Hotaru",
    "Izumi", "Jun", "Junko", "Kaede", "Kanon", "Kaori", "Kaoru", "Kasumi",
    "Kazue", "Kazuko", "Keiko", "Kiku", "Kimiko", "Kiyoko", "Kohaku", "Koharu",
    "Kokoro", "Kotone", "Kumiko", "Kyo", "Kyou", "Mai", "Makoto", "Mami",
    "Manami", "Mao", "Mari", "Mariko", "Masami", "Masuyo", "Mayu", "Megumi",
    "Mei", "Michi", "Michiko", "Midori", "Miho", "Mika", "Miki", "Miku",
    "Minako", "Minato", "Minoru", "Mio", "Misaki", "Mitsuko", "Miu", "Miyako",
    "Miyu", "Mizuki", "Moe", "Momoka", "Momoko", "Moriko", "Nana", "Nanako",
    "Nanami", "Naoko", "Naomi", "Natsuki", "Natsuko", "Natsumi", "Noa",
    "Noriko", "Ran", "Rei", "Reina", "Ren", "Riko", "Rin", "Rina", "Rio",
    "Sachiko", "Saki", "Sakiko", "Sakura", "Sakurako", "Satomi", "Sayaka",
    "Sayuri", "Setsuko", "Shinju", "Shinobu", "Shiori", "Shizuka", "Shun",
    "Sora", "Sumiko", "Suzu", "Suzume", "Takako", "Takara", "Tamiko", "Tomiko",
    "Tomoko", "Tomomi", "Tsubaki", "Tsubame", "Tsubasa", "Tsukiko", "Ume",
    "Umeko", "Wakana", "Yasu", "Yoko", "Yoshi", "Yoshiko", "Youko", "Yua",
    "Yui", "Yuina", "Yuki", "Yukiko", "Yuko", "Yumi", "Yumiko", "Yuri", "Yuu",
    "Yuuka", "Yuuki", "Yuuko", "Yuuna", "Yuzuki",
};

// The size is written here and in the header, and the two must agree. Too many entries fail to
// compile, but too few compile quietly and leave empty texts at the end, which would then be drawn
// as blank adjectives.
const std::array<std::string_view, 208> NameGenerator::adjectives = {
    "Abominable", "Aching", "Adamantine", "Adept", "Advanced", "Aggressive",
    "Agile", "Agonizing", "Amplified", "Ancient", "Angelic", "Angry", "Arch",
    "Azure", "Basic", "Black", "Blinding", "Bright", "Brilliant", "Brutal",
    "Burning", "Careless", "Chaotic", "Chief", "Classic", "Clean", "Colossal",
    "Combination", "Complete", "Complex", "Composed", "Confusing", "Corrupt",
    "Counter", "Courageous", "Crazed", "Crazy", "Crimson", "Cruel", "Crushing",
    "Dancing", "Dark", "Dead", "Deadly", "Defensive", "Defiant", "Definitive",
    "Delayed", "Delirious", "Demonic", "Devouring", "Dieing", "Diligent",
    "Direct", "Dirty", "Double", "Draconic", "Drunken", "Dual", "Dynamic",
    "Eager", "Elegant", "Elementary", "Enchanted", "Enchanting", "Enlightened",
    "Enraged", "Executing", "Expert", "Extreme", "Fading", "Faint", "Fake",
    "Falling", "False", "Fatal", "Fearless", "Feral", "Firm", "First",
    "Flawless", "Flowing", "Flying", "Focused", "Forbidden", "Forsaken",
    "Frozen", "Furious", "Giant", "Gigantic", "Gilded", "Glaring", "Golden",
    "Graceful", "Grand", "Grave", "Greater", "Grim", "Hallowed", "Haunting",
    "Hidden", "High", "Hollow", "Holy", "Honored", "Humming", "Hungry",
    "Identical", "Impending", "Impossible", "Impure", "Infinite", "Iron",
    "Leaping", "Light", "Living", "Lucky", "Majestic", "Major", "Minor",
    "Misty", "Mithril", "Mixed", "Monstrous", "Mortal", "Mysterious", "Nimble",
    "Numbing", "Obsidian", "Parallel", "Perfect", "Powerful", "Primal",
    "Primary", "Prime", "Pristine", "Puny", "Pure", "Quick", "Quiet", "Rabid",
    "Ragged", "Rapid", "Raw", "Reckless", "Reflecting", "Regal", "Rotten",
    "Rough", "Royal", "Sadistic", "Savage", "Scarlet", "Scathing", "Sealed",
    "Secret", "Serene", "Severing", "Shallow", "Shameless", "Shining",
    "Shocking", "Silent", "Silver", "Simple", "Single", "Skeletal", "Slaying",
    "Smooth", "Sneaky", "Straight", "Steel", "Stunning", "Subtle", "Super",
    "Superior", "Surging", "Surprise", "Swift", "Thundering", "Timeless",
    "True", "Twin", "Unholy", "Unleashed", "Vacuum", "Vengeful", "Vicious",
    "Vile", "Violent", "Violet", "Warped", "Weeping", "Whispered", "White",
    "Wicked", "Wild", "Winding", "Wise", "Wretched", "Adorable", "Beautiful",
    "Charming", "Delightful", "Pleasant", "Pretty", "Dainty", "Cute",
};

// "Charge" stands here and in chargeNames too, so a finished move name does not tell the move's
// type.
const std::array<std::string_view, 70> NameGenerator::attackNames = {
    "Ambush", "Assault", "Attack", "Barrage", "Bash", "Binding", "Bite",
    "Blade", "Blast", "Blitz", "Blow", "Bolt", "Bullet", "Burst", "Bust",
    "Cannon", "Chain", "Charge", "Chop", "Clap", "Claw", "Coil", "Crack",
    "Crush", "Cut", "Dance", "Dive", "Drain", "Eruption", "Fall", "Fang",
    "Fist", "Fists", "Flash", "Flush", "Force", "Fracture", "Hit", "Hurl",
    "Impact", "Jolt", "Kick", "Knock", "Launch", "Method", "Pound", "Punch",
    "Push", "Raze", "Release", "Rush", "Seal", "Shatter", "Shock", "Shot",
    "Slam", "Slash", "Smash", "Spear", "Spell", "Stab", "Stomp", "Strike",
    "Surge", "Technique", "Thrust", "Trap", "Volley", "Wave", "Whip",
};

// The table's size is also the bound of the draw, so even a word added at the end can change what
// a given seed yields.
const std::array<std::string_view, 9> NameGenerator::healNames = {
    "Mend", "Reconcile", "Regen", "Rehab", "Rejuvenate", "Repair", "Restore",
    "Revive", "Treat",
};

const std::array<std::string_view, 7> NameGenerator::dodgeNames = {
    "Bypass", "Dodge", "Duck", "Escape", "Evade", "Sidestep", "Withdraw",
};

const std::array<std::string_view, 5> NameGenerator::defendNames = {
    "Guard", "Hold", "Safeguard", "Shield", "Defense",
};

const std::array<std::string_view, 6> NameGenerator::chargeNames = {
    "Buff", "Charge", "Augment", "Boost", "Develop", "Supplement",
};

// The codes have gaps, so they are listed and drawn by position, not as a range: position 4 gives
// 15 and position 6 gives 50.
const std::array<int, 33> NameGenerator::noLoopAnim = {
    5, 6, 7, 8, 15, 16, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 106, 107, 150,
    151, 152, 205, 206, 250, 251, 252, 350, 351, 352, 405, 450, 451, 452,
};

// No code here also stands in noLoopAnim; keep the two apart when adding one.
const std::array<int, 16> NameGenerator::yesLoopAnim = {
    2, 3, 4, 9, 10, 11, 12, 13, 14, 105, 207, 305, 306, 307, 406, 407,
};

namespace {

// A template because each table's size is part of its type. The entry is returned by value: a
// number, or a view of a string literal, which stays valid for the whole run.
template <typename Table>
auto Pick(const Table& table) {
    // The upper bound has to be exclusive: for the five defendNames the call is Range(0, 5) and
    // the index must be 0..4. An empty table would have no valid index.
    return table[static_cast<size_t>(platform::Random::Range(0, static_cast<int>(table.size())))];
}

}  // namespace

// Earlier picks are not remembered, so two units can get the same name.
std::string NameGenerator::GenName() { return std::string(Pick(names)); }

// Also called by GenAttackName, where it makes the second of the two draws.
std::string NameGenerator::GenAdjective() { return std::string(Pick(adjectives)); }

// The case numbers are the values of DataManager::MoveType, written as plain numbers because that
// header is not included here; a change there must be repeated here by hand.
std::string NameGenerator::GenAttackName(int t) {
    std::string_view word;
    switch (t) {
        case 1: word = Pick(healNames); break;
        case 2: word = Pick(dodgeNames); break;
        case 3: word = Pick(defendNames); break;
        case 4: word = Pick(chargeNames); break;
        // Takes 0, the attack type, and any number without a case, so word is set on every path. A
        // new move type gets attack words until it has a case of its own.
        default: word = Pick(attackNames); break;
    }
    // The word is drawn before the adjective.
    std::string name = GenAdjective();
    // The first draw ends up last in the name: for type 1, index 2 gives "Regen", then adjective
    // index 3 gives "Adept", and the result is "AdeptRegen".
    name += word;
    return name;
}

// Takes no move type: a heal or a dodge draws from the same codes as an attack.
int NameGenerator::GenAttackAnim() { return Pick(noLoopAnim); }

int NameGenerator::GenAnim() { return Pick(yesLoopAnim); }
