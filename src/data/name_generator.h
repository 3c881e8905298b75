// The fixed word tables unit and move names are made from, and the two
// animation code tables (idle loops, one-shot moves), with one picker each.
// Every pick is one draw from the shared random source, uniform over the
// table. The tables are constants: no start-up order to worry about.
#pragma once
#include <array>
#include <string>
#include <string_view>

class NameGenerator {
public:
    static const std::array<std::string_view, 211> names;
    static const std::array<std::string_view, 208> adjectives;
    static const std::array<std::string_view, 70> attackNames;
    static const std::array<std::string_view, 9> healNames;
    static const std::array<std::string_view, 7> dodgeNames;
    static const std::array<std::string_view, 5> defendNames;
    static const std::array<std::string_view, 6> chargeNames;
    static const std::array<int, 33> noLoopAnim;   // one-shot, for moves
    static const std::array<int, 16> yesLoopAnim;  // looping, for idle

    static std::string GenName();
    static std::string GenAdjective();
    // Adjective then word of type t's table, no separator ("SwiftKick").
    // Types outside 1..4 use the attack words.
    static std::string GenAttackName(int t);
    static int GenAttackAnim();
    static int GenAnim();
};
