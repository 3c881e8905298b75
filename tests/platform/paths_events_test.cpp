// Kept paths and quick event lines: an object's path follows every change of
// the tree (adds, removals from the end and the middle, moves, renames,
// clones) exactly as a scan of the siblings would find it, and event lines
// quote text byte for byte as the JSON library does.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/engine.h"

using namespace platform;

namespace {

// The path as a scan of the siblings finds it: the reference.
std::string ScannedPath(const Object* o) {
    const Object* p = o->Parent();
    if (!p) return "";
    size_t same = 0, index = 0;
    for (auto& c : p->Children()) {
        if (c.get() == o) index = same;
        if (c->name == o->name) ++same;
    }
    std::string seg = o->name;
    if (index > 0) seg += "[" + std::to_string(index) + "]";
    std::string up = ScannedPath(p);
    return up.empty() ? seg : up + "/" + seg;
}

void ExpectPathsRight(Scene& s) {
    s.ForEach([&](Object* o) {
        ASSERT_EQ(o->Path(), ScannedPath(o));
        ASSERT_EQ(s.Find(o->Path()), o) << o->Path();
        ASSERT_EQ(o->Parent()->Child(o->SiblingIndex()), o);
    });
}

}  // namespace

TEST(KeptPaths, FollowEveryChangeOfTheTree) {
    Engine engine(1);
    auto owned = std::make_unique<Scene>("Paths");
    Scene& s = *owned;
    engine.SetActiveScene(std::move(owned));
    std::mt19937 rng(11);
    const char* names[] = {"Entry", "Entry", "Entry", "Name", "Stars"};
    std::vector<Object*> all;
    Object* list = s.Root()->AddChild("List");
    all.push_back(list);
    for (int step = 0; step < 3000; ++step) {
        size_t pick = rng() % all.size();
        Object* o = all[pick];
        switch (rng() % 7) {
        case 0:
        case 1:
        case 2: all.push_back(o->AddChild(names[rng() % 5])); break;
        case 3:  // a list emptied from its end, or a child from the middle
            if (o != list && o->ChildCount() > 0) {
                Object* c = rng() % 2 ? o->Child(o->ChildCount() - 1) : o->Child(rng() % o->ChildCount());
                std::vector<Object*> gone;
                std::vector<Object*> stack{c};
                while (!stack.empty()) {
                    Object* g = stack.back();
                    stack.pop_back();
                    gone.push_back(g);
                    for (auto& k : g->Children()) stack.push_back(k.get());
                }
                s.Destroy(c);
                std::erase_if(all, [&](Object* a) { return std::find(gone.begin(), gone.end(), a) != gone.end(); });
            }
            break;
        case 4:
            if (o != list) o->Rename(names[rng() % 5]);
            break;
        case 5:
            if (o != list) o->SetParent(all[rng() % all.size()]);
            break;
        case 6:
            if (o != list && o->ChildCount() < 4) {
                Object* c = s.Clone(o, all[rng() % all.size()]);
                std::vector<Object*> stack{c};
                while (!stack.empty()) {
                    Object* g = stack.back();
                    stack.pop_back();
                    all.push_back(g);
                    for (auto& k : g->Children()) stack.push_back(k.get());
                }
            }
            break;
        }
        if (step % 50 == 0) ExpectPathsRight(s);
        if (all.size() > 400) break;
    }
    ExpectPathsRight(s);
}

TEST(KeptPaths, LabelEventsNamePathsOnlyForAListener) {
    Engine engine(1);
    engine.SetActiveScene(std::make_unique<Scene>("Labels"));
    Object* content = engine.ActiveScene()->Root()->AddChild("Content");
    for (int i = 0; i < 3; ++i) content->AddChild("Entry")->AddChild("Name");
    content->Child(2)->Child(0)->SetText("quiet");  // nobody listens: no line, the text set all the same
    EXPECT_EQ(content->Child(2)->Child(0)->Text(), "quiet");
    engine.events.capture = true;
    content->Child(2)->Child(0)->SetText("Ai\"ko");
    ASSERT_EQ(engine.events.captured.size(), 1u);
    const Event& e = engine.events.captured[0];
    EXPECT_EQ(e.line, R"({"t":0,"event":"label","path":"Content/Entry[2]/Name","text":"Ai\"ko"})");
    EXPECT_EQ(e.fields, Json({{"path", "Content/Entry[2]/Name"}, {"text", "Ai\"ko"}}));
}

TEST(EventLines, QuoteTextAsTheJsonLibraryDoes) {
    std::vector<std::string> cases = {
        "", "plain", "quote\" back\\slash", "\b\f\n\r\t", std::string("nul\0byte", 8), "\x01\x1f\x7f",
        "★ UTF-8 é 日本", "\xF0\x9F\x98\x80 four bytes", "bad \xFF byte", "overlong \xC0\xAF", "surrogate \xED\xA0\x80",
        "cut \xE2\x98", "past max \xF4\x90\x80\x80", "lone \x80 continuation", "\xE0\x80\x80 overlong three"};
    std::mt19937 rng(5);
    for (int i = 0; i < 2000; ++i) {
        std::string s(rng() % 12, '\0');
        for (char& c : s) c = char(rng() % 4 == 0 ? 0x80 + rng() % 0x80 : rng() % 0x80);
        cases.push_back(s);
    }
    // Long plain runs with one byte that needs care anywhere in them (plain
    // text is found eight bytes at a time).
    const char care[] = {'"', '\\', '\x01', '\x1f', '\x7f', '\x20', '\x80', '\xC3', '\xFF', '\0'};
    for (int i = 0; i < 2000; ++i) {
        std::string s(rng() % 40, '\0');
        for (char& c : s) c = char(0x20 + rng() % 0x5F);
        if (!s.empty() && i % 5) s[rng() % s.size()] = care[rng() % sizeof care];
        cases.push_back(s);
    }
    // Long mixed texts: escapes and well-formed UTF-8 among plain runs, as a
    // save text or an odd name holds them.
    const char* pieces[] = {"\"", "\\", "\n", "\x02", "\xC3\xA9", "\xE2\x98\x85", "\xF0\x9F\x98\x80", "plain", "x"};
    for (int i = 0; i < 1000; ++i) {
        std::string s;
        for (size_t n = rng() % 24; n > 0; --n) s += pieces[rng() % std::size(pieces)];
        cases.push_back(s);
    }
    for (const std::string& s : cases) {
        std::string ours;
        Events::AppendQuoted(ours, s);
        EXPECT_EQ(ours, Json(s).dump(-1, ' ', false, Json::error_handler_t::replace)) << testing::PrintToString(s);
    }
}
