// The title logo's rocking, the steady spin of pictures and a burst's
// growing into view.
#include "platform/settings.h"
#include "presentation/burst.h"
#include "stage.h"

using namespace platform;
using stage::Stage;

namespace {

float WorldZ(const Object* o) { return o->WorldRotation().AngleZDegrees(); }

}  // namespace

TEST(LogoRotator, RocksTwentyFiveDegreesEachWay) {
    struct Case {
        double t;
        float degrees;
    };
    const Case cases[] = {{kPi / 6, 12.5f}, {kPi / 2, 25}, {kPi, 0}, {3 * kPi / 2, -25}, {2 * kPi, 0}};
    const int steps = 240;  // frames per quarter period
    Stage s(kPi / 2 / steps);
    // Under a turned parent: the orientation in the world is what is set.
    Object* tilted = s.scene->Root()->AddChild("Tilted");
    tilted->localRotation = Quat::AngleAxis(40, {0, 0, 1});
    LogoRotator* logo = s.AddRotator<LogoRotator>(tilted);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        // The first frame adds its frame time too: t counts frames run.
        while (logo->t < c.t - s.dt / 2) s.Frame();
        EXPECT_NEAR(logo->t, c.t, 1e-3);
        EXPECT_NEAR(WorldZ(logo->gameObject), c.degrees, 0.02f);
    }
}

TEST(LogoRotator, TurnsTowardPositiveAnglesFirstAndIsSetNotAdded) {
    Stage s(0.1);
    LogoRotator* logo = s.AddRotator<LogoRotator>();
    s.Frame();
    float first = WorldZ(logo->gameObject);
    EXPECT_GT(first, 0);
    EXPECT_NEAR(first, 25 * std::sin(0.1f), 1e-3);
    // Something else turning the logo in between does not carry over.
    logo->gameObject->localRotation = Quat::AngleAxis(170, {0, 0, 1});
    s.Frame();
    EXPECT_NEAR(WorldZ(logo->gameObject), 25 * std::sin(0.2f), 1e-3);
}

TEST(SpriteRotator, SpinsAtItsSpeed) {
    struct Case {
        float speed;
        double t;
        float degrees;
    };
    const Case cases[] = {{90, 1, 90}, {90, 2, 180}, {-90, 1, -90}, {0, 2, 0}, {45, 2, 90}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.speed << " deg/s at " << c.t << " s");
        Stage s(0.05);
        SpriteRotator* r = s.AddRotator<SpriteRotator>();
        r->speed = c.speed;
        while (r->t < c.t - s.dt / 2) s.Frame();
        float z = WorldZ(r->gameObject);
        // 180 and -180 are the same half turn
        if (std::fabs(std::fabs(c.degrees) - 180) < 1e-3) z = std::fabs(z);
        EXPECT_NEAR(z, c.degrees, 0.02f);
    }
    // Reduced motion: it stands upright, and spins on where its time is once
    // the setting is off again.
    Stage s(0.05);
    SpriteRotator* r = s.AddRotator<SpriteRotator>();
    r->speed = 90;
    platform::Settings::Current().reducedMotion = true;
    s.Frames(20);
    EXPECT_NEAR(WorldZ(r->gameObject), 0, 1e-3);
    platform::Settings::Current().reducedMotion = false;
    s.Frame();
    EXPECT_NEAR(WorldZ(r->gameObject), 90 * r->t, 0.05f);
    EXPECT_GT(r->t, 0.9f);
}

TEST(Burst, GrowsFromNothingOvershootsThenBreathesAboutItsSizeAndBurstsAgainWhenShownAgain) {
    Stage s(0.05);
    Burst* b = s.AddRotator<Burst>();
    b->gameObject->isUI = true;
    b->gameObject->rect.size = {400, 400};
    b->grow = 0.5f, b->pulse = 0.05f, b->rate = 1;
    b->Start();
    s.Frame();
    EXPECT_LT(b->gameObject->rect.size.x, 1.0f);  // the first frame it shows: nothing yet
    float peak = 0, low = 1e9f, high = 0;
    for (int f = 0; f < 10; ++f) s.Frame(), peak = std::max(peak, b->gameObject->rect.size.x);
    EXPECT_GT(peak, 420.0f);  // past its size on the way
    for (int f = 0; f < 60; ++f) {
        s.Frame();
        low = std::min(low, b->gameObject->rect.size.x), high = std::max(high, b->gameObject->rect.size.x);
    }
    EXPECT_NEAR(low, 380.0f, 2.0f);  // then within its pulse of the size
    EXPECT_NEAR(high, 420.0f, 2.0f);
    EXPECT_EQ(b->gameObject->rect.size.y, b->gameObject->rect.size.x);
    // Hidden and shown again: it bursts again from nothing.
    b->gameObject->SetActive(false);
    s.Frame();
    b->gameObject->SetActive(true);
    s.Frame();
    EXPECT_LT(b->gameObject->rect.size.x, 1.0f);
    // Reduced motion: it stands at its size from the first frame.
    platform::Settings::Current().reducedMotion = true;
    b->gameObject->SetActive(false);
    s.Frame();
    b->gameObject->SetActive(true);
    s.Frame();
    EXPECT_EQ(b->gameObject->rect.size.x, 400.0f);
    s.Frame();
    EXPECT_EQ(b->gameObject->rect.size.x, 400.0f);
    platform::Settings::Current().reducedMotion = false;
}
