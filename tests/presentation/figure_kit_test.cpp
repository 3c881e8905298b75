// The character-figure kit's animation and face controls.
#include "stage.h"

#include "platform/kits.h"

using namespace platform;
using stage::Stage;

TEST(FigureKit, KnowsTheLoopingAndOneShotCodes) {
    const int looping[] = {2, 3, 4, 9, 10, 11, 12, 13, 14, 105, 207, 305, 306, 307, 406, 407};
    const int once[] = {5,   6,   7,   8,   15,  16,  50,  51,  52,  53,  54,  55,  56,  57,  58,  59,  106,
                        107, 150, 151, 152, 205, 206, 250, 251, 252, 350, 351, 352, 405, 450, 451, 452};
    static_assert(std::size(looping) == 16 && std::size(once) == 33);
    for (int c : looping) {
        EXPECT_TRUE(figure_kit::IsKnown(c)) << c;
        EXPECT_TRUE(figure_kit::IsLooping(c)) << c;
    }
    for (int c : once) {
        EXPECT_TRUE(figure_kit::IsKnown(c)) << c;
        EXPECT_FALSE(figure_kit::IsLooping(c)) << c;
    }
    // Code 1 stands outside both lists, so it is checked by itself and adds the extra one to the
    // total below.
    EXPECT_TRUE(figure_kit::IsLooping(1));  // standing still
    int known = 0;
    // The sweep catches a code that the kit knows but the lists lack: 16 looping, 33 one-shot and
    // code 1 must make exactly 50.
    for (int c = -1000; c <= 1000; ++c) known += figure_kit::IsKnown(c);
    EXPECT_EQ(known, 16 + 33 + 1);
}

TEST(FigureKit, OneShotPlaysOnceAndHoldsLoopsRepeat) {
    Stage s(0.1);
    Object* o = s.scene->Root()->AddChild("Figure");
    FigureControl* f = (o->figure = std::make_unique<FigureControl>()).get();
    s.Frame();
    f->Play(106);
    EXPECT_FALSE(f->Finished());
    EXPECT_EQ(f->Phase(), 0);
    // One 0.1 s frame more than the duration puts the clock past the end, where the phase must
    // stop at 1 and not wrap to 0.
    s.RunTo(s.Now() + figure_kit::Duration(106) + 0.1);
    EXPECT_TRUE(f->Finished());
    EXPECT_EQ(f->Phase(), 1);
    EXPECT_EQ(f->animation, 106);  // holds its last pose until the next code

    f->Play(305);
    double t0 = s.Now();
    // After ten full rounds the extra 0.3 s moves the clock off the loop boundary, where the phase
    // would be 0.
    s.RunTo(t0 + 10 * figure_kit::Duration(305) + 0.3);
    EXPECT_FALSE(f->Finished());
    EXPECT_GT(f->Phase(), 0);
    EXPECT_LT(f->Phase(), 1);
}

TEST(FigureKit, CodesAndFacesItDoesNotHave) {
    struct Case {
        int code, face;
        int shownCode, shownFace;
    };
    // Code and face fall back separately: 9999 becomes 1 but keeps face 3, while 307 stays and
    // face -1 becomes 0. Face 6 is kept and 7 is not.
    const Case cases[] = {{4, 6, 4, 6}, {9999, 3, 1, 3}, {-5, 0, 1, 0}, {0, 7, 1, 0}, {307, -1, 307, 0}};
    for (const Case& c : cases) {
        FigureControl f;
        f.Play(c.code);
        f.ShowFace(c.face);
        EXPECT_EQ(f.animation, c.shownCode) << c.code;
        EXPECT_EQ(f.face, c.shownFace) << c.face;
    }
}
