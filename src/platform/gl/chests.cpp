// Treasure chests in box order, each looking its worth: a cardboard bargain,
// plain wood, banded oak, a royal elite box, then bronze, silver and gold.
#include <algorithm>
#include <cctype>

#include "platform/gl/models.h"

namespace platform::gl {

namespace {
// Splits 0xRRGGBB into channels of 0..1 with alpha 1: 0xc9 is 201, or about 0.79.
Color Hex(unsigned rgb) { return {((rgb >> 16) & 255) / 255.0f, ((rgb >> 8) & 255) / 255.0f, (rgb & 255) / 255.0f, 1}; }
}

// A kind outside 0..6 takes the nearest end: -3 looks like the Bargain chest and 9 like the Gold
// one.
ChestLook ChestLookFor(int kind) {
    ChestLook c;
    bool wood = kind == 1 || kind == 2;
    switch (std::clamp(kind, 0, 6)) {
        case 0: c = {"Bargain", Hex(0xc9a46c), Hex(0xeadcb0), Hex(0xbf9a62), Hex(0x8a6a3e), 0.0f, 0.05f, 0, false, false}; break;
        case 1: c = {"Basic", Hex(0x9a5a2e), Hex(0x8a909a), Hex(0x8e522a), Hex(0x6f747d), 0.1f, 0.6f, 0, false, false}; break;
        case 2: c = {"Advanced", Hex(0x6e4a2e), Hex(0x7fa8d8), Hex(0x654429), Hex(0x5b7fae), 0.15f, 0.75f, 1, true, false}; break;
        case 3: c = {"Elite", Hex(0x6a3fb5), Hex(0xffc93c), Hex(0x5d35a3), Hex(0xe6a92a), 0.3f, 0.9f, 3, true, true}; break;
        case 4: c = {"Bronze", Hex(0xd9822b), Hex(0x7a3f12), Hex(0xe8913a), Hex(0x6e3a10), 0.85f, 0.7f, 1, true, true}; break;
        case 5: c = {"Silver", Hex(0xc9d1dc), Hex(0xf2f5fa), Hex(0xd3dae4), Hex(0x9aa4b3), 0.9f, 0.9f, 2, true, true}; break;
        default: c = {"Gold", Hex(0xffc83a), Hex(0xd6452f), Hex(0xffd24f), Hex(0xe5a21f), 1.0f, 0.5f, 3, true, true}; break;
    }
    // Set after the switch because each case assigns a whole ChestLook, which would overwrite it.
    c.planks = wood;
    return c;
}

// Words win over numbers, and the order of the table decides between two words, not their order in
// the name: "GoldBasic2" gives 1.
int ChestKindFromName(const std::string& name) {
    std::string s;
    // tolower is undefined for negative values, which a plain char above 127 can be, hence the
    // cast.
    for (char ch : name) s += char(std::tolower(static_cast<unsigned char>(ch)));
    static const char* words[] = {"bargain", "basic", "advanced", "elite", "bronze", "silver", "gold"};
    for (int k = 0; k < 7; ++k)
        if (s.find(words[k]) != std::string::npos) return k;
    // Otherwise the last number in the name: "Chest3", "chest_6".
    int num = -1, cur = -1;
    // cur gathers the run of digits being read, or is -1 between runs; num keeps the last finished
    // run. "box2_chest5" ends with 5.
    for (char ch : s) {
        if (std::isdigit(static_cast<unsigned char>(ch))) {
            // The cap on the next line stops a long run of digits from overflowing int; 1000 is
            // already far outside the accepted range.
            cur = (cur < 0 ? 0 : cur * 10) + (ch - '0');
            if (cur > 1000) cur = 1000;
        } else if (cur >= 0) {
            num = cur, cur = -1;
        }
    }
    // A name that ends in a digit never reaches the branch that stores the run, so it is stored
    // here.
    if (cur >= 0) num = cur;
    // Only the last number counts: "chest3_42" falls back to 1, not to 3.
    if (num >= 0 && num <= 6) return num;
    return 1;
}

// Appends to out without clearing it. The body stands on y = 0 with its front towards +z, and lid
// turns only the parts that are placed through hinge.
void BuildChest(const ChestLook& c, Quat lid, std::vector<Part>& out) {
    // A gloss above 0.5 brings its own glow of 0.3 times the gloss, so 0.9 gives at least 0.27
    // while 0.5 gives only what the caller asked for.
    auto add = [&out](Mesh m, const Mat4& mat, Color col, float gloss, float glow = 0) {
        Part p;
        // metal keeps a shine of its own under every sky
        p.mesh = m, p.m = mat, p.color = col, p.gloss = gloss, p.glow = std::max(glow, gloss > 0.5f ? gloss * 0.3f : 0.0f);
        out.push_back(p);
    };
    const float W = 1.0f, D = 0.66f, H = 0.5f;
    // Takes full edge lengths and halves them for the scale. f is the frame the box hangs in, the
    // chest's own unless the lid passes hinge.
    auto box = [&](Vec3 centre, Vec3 size, Color col, float gloss, const Mat4& f = Mat4{}) {
        add(Mesh::Box, f * Mat4::TRS(centre, {}, size * 0.5f), col, gloss);
    };
    // body
    box({0, H / 2, 0}, {W, H, D}, c.body, c.bodyGloss);
    // Its top lies at 0.502, just above the body's 0.5, so that the two faces do not coincide and
    // flicker.
    box({0, H - 0.004f, 0}, {W - 0.08f, 0.012f, D - 0.08f}, Color{0.16f, 0.1f, 0.06f, 1}, 0);  // the dark inside
    // the treasure heaped inside, shining once the lid is up
    add(Mesh::Sphere, Mat4::TRS({0, H - 0.02f, 0}, {}, {W * 0.38f, 0.07f, D * 0.34f}), Color{1, 0.8f, 0.25f, 1}, 1, 0.6f);
    for (int k = 0; k < 5; ++k)
        add(Mesh::Sphere, Mat4::TRS({-0.28f + 0.14f * k, H + 0.02f, (k % 2 ? 0.08f : -0.06f)}, {}, {0.06f, 0.035f, 0.06f}),
            k == 2 ? Color{0.4f, 0.7f, 1, 1} : Color{1, 0.86f, 0.3f, 1}, 1, 0.6f);
    box({0, 0.03f, 0}, {W + 0.04f, 0.06f, D + 0.04f}, c.trim, c.bandGloss);
    // The bands are slightly taller and deeper than the body so that they stand proud of it.
    for (int s = -1; s <= 1; s += 2) box({0.3f * s, H / 2, 0}, {0.09f, H + 0.01f, D + 0.02f}, c.band, c.bandGloss);
    if (c.studs)
        for (int s = -1; s <= 1; s += 2)
            for (int k = 0; k < 3; ++k)
                add(Mesh::Sphere, Mat4::TRS({0.3f * s, 0.1f + 0.15f * k, D / 2 + 0.012f}, {}, {0.018f, 0.018f, 0.012f}), c.trim, 0.8f);
    // Two dark seams at a third and two thirds of the height split the front into three boards.
    if (c.planks)  // boards of a wooden chest
        for (int k = 1; k < 3; ++k)
            box({0, H * k / 3.0f, D / 2 + 0.002f}, {W - 0.02f, 0.012f, 0.006f}, Color{c.body.r * 0.7f, c.body.g * 0.7f, c.body.b * 0.7f, 1}, 0);
    // lock plate
    box({0, H - 0.08f, D / 2 + 0.01f}, {0.16f, 0.18f, 0.03f}, c.trim, std::max(0.6f, c.bandGloss));
    box({0, H - 0.1f, D / 2 + 0.027f}, {0.03f, 0.06f, 0.005f}, Color{0.1f, 0.08f, 0.06f, 1}, 0);

    // lid, turning about its hinge along the back top edge
    Mat4 hinge = Mat4::Translate({0, H, -D / 2}) * Mat4::Rotate(lid);
    // In the hinge's frame y = 0 is the body's rim and z runs from 0 at the back to D at the
    // front, so an identity lid lies closed on the body.
    box({0, 0.07f, D / 2}, {W, 0.14f, D}, c.lid, c.bodyGloss, hinge);
    // The quarter turn about z lays the cylinder along x. Its y scale thus becomes half the lid's
    // width, and its x scale the height of the rounded top.
    add(Mesh::Cylinder, hinge * Mat4::TRS({0, 0.14f, D / 2}, Quat::AngleAxis(90, {0, 0, 1}), {0.13f, W / 2 - 0.012f, D / 2 - 0.004f}), c.lid, c.bodyGloss);
    for (int s = -1; s <= 1; s += 2) {
        box({0.3f * s, 0.07f, D / 2}, {0.09f, 0.15f, D + 0.02f}, c.band, c.bandGloss, hinge);
        add(Mesh::Cylinder, hinge * Mat4::TRS({0.3f * s, 0.14f, D / 2}, Quat::AngleAxis(90, {0, 0, 1}), {0.14f, 0.045f, D / 2 + 0.01f}),
            c.band, c.bandGloss);
    }
    box({0, 0.03f, D + 0.012f}, {0.12f, 0.08f, 0.03f}, c.trim, std::max(0.6f, c.bandGloss), hinge);
    static const Color gemColors[] = {{0.25f, 0.55f, 1, 1}, {0.95f, 0.2f, 0.35f, 1}, {0.2f, 0.85f, 0.45f, 1}};
    for (int g = 0; g < c.gems; ++g) {
        // Three gems sit at -0.17, 0 and 0.17. A pair would come out at -0.085 and 0.085, so the
        // next line spreads it to 0.15 either side.
        float x = c.gems == 1 ? 0 : (g - (c.gems - 1) / 2.0f) * 0.17f;
        if (c.gems == 2) x = g == 0 ? -0.15f : 0.15f;
        Color col = gemColors[c.gems == 1 ? 0 : g % 3];
        add(Mesh::Sphere, hinge * Mat4::TRS({x, 0.2f, D * 0.78f}, Quat::AngleAxis(45, {0, 0, 1}), {0.04f, 0.04f, 0.025f}), col, 1, 0.35f);
    }
    if (c.crest)
        add(Mesh::Box, hinge * Mat4::TRS({0, 0.27f, D / 2}, Quat::AngleAxis(45, {0, 1, 0}), {0.05f, 0.012f, 0.05f}), c.trim, 1, 0.2f);
}

}  // namespace platform::gl
