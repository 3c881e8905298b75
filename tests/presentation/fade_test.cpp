// The fade overlay on the frame loop: what the player sees frame by frame.
#include "stage.h"

using namespace platform;
using stage::Stage;

namespace {

float Shown(const FadeControl* f) { return f->rect->picture->color.a; }
float Grey(const FadeControl* f) { return f->rect->picture->color.r; }

// Times, from t0, of the first fully opaque frame and the last frame on which
// the overlay still shows, over `seconds` of frames; checks the grey stays.
struct Course {
    double firstOpaque = -1, lastShown = -1;
};
Course Follow(Stage& s, FadeControl* f, double t0, double seconds, float grey) {
    Course c;
    while (s.Now() < t0 + seconds) {
        float a = Shown(f);
        EXPECT_EQ(Grey(f), grey);
        if (a == 1 && c.firstOpaque < 0) c.firstOpaque = s.Now() - t0;
        if (a > 1e-5f) c.lastShown = s.Now() - t0;
        s.Frame();
    }
    return c;
}

}  // namespace

TEST(FadeControl, SceneStartsOpaqueBlackAndClearsOverOneSecond) {
    for (double dt : {1.0 / 60, 1.0 / 30, 0.1}) {
        SCOPED_TRACE(dt);
        Stage s(dt);
        FadeControl* f = s.AddOverlay();
        s.Frame();
        EXPECT_EQ(FadeControl::singleton, f);
        EXPECT_NEAR(Shown(f), 1 - dt, 1e-5);
        EXPECT_EQ(Grey(f), 0);
        s.RunTo(0.5);
        EXPECT_NEAR(Shown(f), 0.5 - dt, 1e-4);
        s.RunTo(1.0 - dt);
        EXPECT_LT(Shown(f), 1e-5);
        s.RunTo(2.0);
        EXPECT_EQ(Shown(f), 0);
    }
}

TEST(FadeControl, WhiteFlashAtATenthOfASecond) {
    Stage s(0.1);
    FadeControl* f = s.AddOverlay();
    s.RunTo(1.5);  // the start fade is over
    std::vector<float> seen;
    s.PressNextFrame([f] { f->FadeWhite(); });  // takes its first step in the same frame
    seen.push_back(Shown(f));
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(Grey(f), 1);
        s.Frame();
        seen.push_back(Shown(f));
    }
    const float expected[] = {0.4f, 0.8f, 1.0f, 0.8f, 0.4f, 0.0f, 0.0f};
    ASSERT_EQ(seen.size(), std::size(expected));
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_NEAR(seen[i], expected[i], 1e-5) << "frame " << i;
}

// The rise ends on the first step that passes full opacity, so whatever the
// frame rate the overlay is fully black within one frame of 0.5 s (the
// screen swap) and clear within one frame of 1.0 s.
TEST(FadeControl, BlackDipIsOpaqueAtHalfASecondAndClearAtOne) {
    for (double dt : {1.0 / 60, 1.0 / 30, 0.1, 0.125, 1.0 / 144}) {
        SCOPED_TRACE(dt);
        Stage s(dt);
        FadeControl* f = s.AddOverlay();
        s.RunTo(1.5);
        s.PressNextFrame([f] { f->Fade(); });
        double t0 = s.Now();
        EXPECT_NEAR(Shown(f), 2 * dt, 1e-5);
        Course c = Follow(s, f, t0, 1.5, 0);
        EXPECT_GT(c.firstOpaque, 0.5 - dt - 1e-9);
        EXPECT_LT(c.firstOpaque, 0.5 + 1e-9);
        EXPECT_GT(c.lastShown, 1.0 - 2 * dt - 1e-9);
        EXPECT_LT(c.lastShown, 1.0 + 1e-9);
    }
}

TEST(FadeControl, WhiteFlashDuringABlackDipRestartsFromClear) {
    Stage s(1.0 / 60);
    FadeControl* f = s.AddOverlay();
    s.RunTo(1.5);
    s.PressNextFrame([f] { f->Fade(); });
    s.RunTo(s.Now() + 0.4);
    ASSERT_GT(Shown(f), 0.8f);
    s.PressNextFrame([f] { f->FadeWhite(); });
    double t0 = s.Now();
    EXPECT_NEAR(Shown(f), 4.0 / 60, 1e-5);
    EXPECT_EQ(Grey(f), 1);
    Course c = Follow(s, f, t0, 1.0, 1);  // an idle overlay keeps its last, clear, colour
    EXPECT_GT(c.firstOpaque, 0.25 - 1.0 / 60 - 1e-9);
    EXPECT_LT(c.firstOpaque, 0.25 + 1e-9);
    EXPECT_GT(c.lastShown, 0.5 - 2.0 / 60 - 1e-9);
    EXPECT_LT(c.lastShown, 0.5 + 1e-9);
}

TEST(FadeControl, AFadeStartedByASequenceStepsInThatFrame) {
    Stage s(0.1);
    FadeControl* f = s.AddOverlay();
    s.RunTo(1.5);
    struct Caller {
        static Sequence Later(FadeControl* f) {
            co_await Wait(0.3f);
            f->Fade();
        }
    };
    Caller::Later(f);
    s.RunTo(s.Now() + 0.3);
    EXPECT_NEAR(Shown(f), 0.2, 1e-5);
}

TEST(FadeControl, ReportsEachFadeStarted) {
    Stage s(0.1);
    FadeControl* f = s.AddOverlay();
    s.Frame();
    f->Fade();
    f->FadeWhite();
    auto ev = s.Events("fade");
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0]["kind"], "black");
    EXPECT_EQ(ev[1]["kind"], "white");
}
