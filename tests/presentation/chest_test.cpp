// The loot-box chest and the scene chest that opens by itself.
#include "stage.h"

#include "platform/kits.h"
#include "presentation/controls.h"

using namespace platform;
using stage::Stage;

namespace {

ChestLid* Lid(Object* chest) { return presentation::LidOf(chest); }

}  // namespace

TEST(ChestMaker, DailyBoxAndBargainBoxShowTheSameChest) {
    struct Case {
        int box;
        const char* chest;
    };
    const Case cases[] = {{-1, "Chest0"}, {0, "Chest0"}, {1, "Chest1"}, {3, "Chest3"}, {4, "Chest4"}, {6, "Chest6"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        Stage s;
        ChestMaker* m = s.AddChestMaker();
        s.Frame();
        EXPECT_EQ(ChestMaker::singleton, m);
        m->CreateAndOpen(c.box);
        ASSERT_TRUE(m->exists);
        EXPECT_EQ(m->myChest->name, c.chest);
        EXPECT_FALSE(Lid(m->myChest)->open);
        auto ev = s.Events("chest");
        ASSERT_EQ(ev.size(), 1u);
        EXPECT_EQ(ev[0]["action"], "show");
        EXPECT_EQ(ev[0]["index"], c.box < 0 ? 0 : c.box);
    }
}

TEST(ChestMaker, ChestOpensAtThreeSinksFromFourAndIsGoneAtSeven) {
    for (double dt : {1.0 / 60, 1.0 / 30, 0.1}) {
        SCOPED_TRACE(dt);
        Stage s(dt);
        const Vec3 at{0, 0.25f, -40};
        const Quat turn = Quat::AngleAxis(15, {0, 1, 0});
        ChestMaker* m = s.AddChestMaker(at, turn);
        s.chests->Child(2)->localScale = {1.1f, 1.1f, 1.1f};
        s.Frame();
        m->CreateAndOpen(2);
        double t0 = s.Now();
        Object* chest = m->myChest;
        EXPECT_TRUE(stage::Near(chest->WorldPosition(), at));
        EXPECT_EQ(chest->Parent(), s.scene->Root());

        Vec3 last = chest->WorldPosition();
        while (s.Now() < t0 + 7 - 1e-9) {
            double t = s.Now() - t0;
            EXPECT_EQ(Lid(chest)->open, t >= 3 - 1e-9) << "at " << t;
            EXPECT_EQ(m->move, t >= 4 - 1e-9) << "at " << t;
            if (t <= 4 + 1e-9) {
                EXPECT_TRUE(stage::Near(chest->WorldPosition(), at)) << "at " << t;
            }
            // Only the lid moves: the chest neither turns nor changes size.
            EXPECT_TRUE(stage::SameTurn(chest->WorldRotation(), turn));
            EXPECT_TRUE(stage::Near(chest->WorldScale(), {1.1f, 1.1f, 1.1f}));
            last = chest->WorldPosition();
            s.Frame();
        }
        EXPECT_FALSE(m->exists);
        EXPECT_FALSE(m->move);
        EXPECT_TRUE(s.ChestsInScene().empty());
        // The last frame drawn with the chest is one frame before 7 s.
        EXPECT_NEAR(last.y, at.y - 3 + dt, 1e-4);
        EXPECT_NEAR(last.x, at.x, 1e-6);
        EXPECT_NEAR(last.z, at.z, 1e-6);

        std::vector<std::string> actions;
        for (auto& e : s.Events("chest")) actions.push_back(e["action"]);
        EXPECT_EQ(actions, (std::vector<std::string>{"show", "open", "remove"}));
        EXPECT_EQ(s.Events("chest")[1]["open"], true);
    }
}

// A second request while a chest is shown: the old chest goes at once and
// the new one runs its own course from the moment it was asked for.
TEST(ChestMaker, ASecondChestReplacesTheFirstAndKeepsItsOwnTimes) {
    Stage s(1.0 / 60);
    ChestMaker* m = s.AddChestMaker();
    s.Frame();
    m->CreateAndOpen(1);
    double t0 = s.Now();
    s.RunTo(t0 + 3.5);  // the first chest is open
    m->CreateAndOpen(5);
    ASSERT_EQ(s.ChestsInScene().size(), 1u);
    Object* second = m->myChest;
    EXPECT_EQ(second->name, "Chest5");
    EXPECT_FALSE(m->move);
    s.RunTo(t0 + 6.0);
    EXPECT_FALSE(Lid(second)->open);
    s.RunTo(t0 + 7.0);
    ASSERT_TRUE(m->exists);
    EXPECT_EQ(m->myChest, second);
    EXPECT_TRUE(Lid(second)->open);
    EXPECT_FALSE(m->move);
    s.RunTo(t0 + 10.5 - 1.0 / 60);
    EXPECT_TRUE(m->exists);
    s.Frame();
    EXPECT_FALSE(m->exists);
    EXPECT_TRUE(s.ChestsInScene().empty());
}

TEST(ChestMaker, BoxWithoutAChestShowsNothing) {
    Stage s;
    ChestMaker* m = s.AddChestMaker();
    s.Frame();
    for (int box : {7, -2, 1000}) {
        m->CreateAndOpen(box);
        EXPECT_FALSE(m->exists);
        EXPECT_TRUE(s.ChestsInScene().empty());
    }
    s.RunTo(8);
    EXPECT_TRUE(s.ChestsInScene().empty());
}

TEST(ChestAnimator, ClosedForThreeSecondsThenFlipsEveryThree) {
    Stage s(1.0 / 30);
    Object* chest = s.scene->Root()->AddChild("DisplayChest");
    chest->AddChild("Lid")->lid = std::make_unique<ChestLid>();
    auto* a = chest->AddScript<ChestAnimator>();
    a->gameObject = chest;
    s.scene->onStart.push_back([a] { a->Start(); });
    s.scene->onUpdate.AddWhileShown(chest, [a](const ShownFrame&) { a->Update(); });
    s.Frame();
    ASSERT_EQ(a->chest, Lid(chest));
    struct Case {
        double t;
        bool open;
    };
    const Case cases[] = {{2.9, false}, {3.0, true}, {5.9, true}, {6.0, false}, {9.0, true}, {30.0, false}, {33.0, true}};
    for (const Case& c : cases) {
        s.RunTo(c.t);
        EXPECT_EQ(a->chest->open, c.open) << "at " << c.t;
    }
    // Hidden, it stands still; shown again, an overdue flip comes at once
    // and the next one 3 s later.
    chest->SetActive(false);
    s.RunTo(40);
    EXPECT_TRUE(a->chest->open);
    chest->SetActive(true);
    s.Frame();
    EXPECT_FALSE(a->chest->open);
    const double flipped = s.Now();
    s.RunTo(flipped + 2.9);
    EXPECT_FALSE(a->chest->open);
    s.RunTo(flipped + 3.0);
    EXPECT_TRUE(a->chest->open);
}

// The lid control: eases toward its target by normalised linear
// interpolation, rate 5 a second unless the template says otherwise.
TEST(ChestLid, OpensMoreThanNinetyNinePercentInOneSecond) {
    struct Case {
        double dt;
        float rate;
        float minShare, maxShare;  // of the opening angle, after one second
    };
    const Case cases[] = {
        {1.0 / 60, 5, 0.99f, 0.999f},
        {1.0 / 30, 5, 0.99f, 0.999f},
        {1.0 / 144, 5, 0.99f, 0.999f},
        {1.0 / 60, 2, 0.80f, 0.90f},   // a slow lid set in the template
        {0.25, 5, 1.0f, 1.0f},         // f clamped to 1: there at once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dt " << c.dt << " rate " << c.rate);
        Stage s(c.dt);
        Object* chest = s.scene->Root()->AddChild("Chest");
        ChestLid* lid = (chest->AddChild("Lid")->lid = std::make_unique<ChestLid>()).get();
        lid->turningRate = c.rate;
        s.Frame();
        EXPECT_EQ(lid->OpenDegrees(), 0);
        lid->open = true;
        float previous = 0;
        double t0 = s.Now();
        while (s.Now() < t0 + 1 - 1e-9) {
            s.Frame();
            EXPECT_GE(lid->OpenDegrees(), previous);  // never swings back
            previous = lid->OpenDegrees();
        }
        EXPECT_GE(lid->OpenDegrees() / 110, c.minShare);
        EXPECT_LE(lid->OpenDegrees() / 110, c.maxShare + 1e-5f);
    }
}

TEST(ChestLid, LeftAloneOnceCloseEnoughAndClosesAgain) {
    Stage s(1.0 / 60);
    Object* chest = s.scene->Root()->AddChild("Chest");
    ChestLid* lid = (chest->AddChild("Lid")->lid = std::make_unique<ChestLid>()).get();
    s.Frame();
    lid->open = true;
    s.RunTo(4);
    Quat settled = lid->rotation;
    s.Frames(30);
    EXPECT_EQ(lid->rotation.x, settled.x);  // untouched, not crawling on
    EXPECT_EQ(lid->rotation.w, settled.w);
    // Within about 0.163 degrees of the open pose.
    EXPECT_LT(2 * std::acos(std::min(1.0f, std::fabs(Dot(lid->rotation, lid->openPose)))) / kDeg2Rad, 0.163f);
    lid->open = false;
    s.Frames(60);
    EXPECT_LT(lid->OpenDegrees(), 1.2f);
    s.Frames(120);
    EXPECT_LT(lid->OpenDegrees(), 0.163f);
}

TEST(ChestLid, AHiddenChestsLidWaits) {
    Stage s(1.0 / 60);
    Object* chest = s.scene->Root()->AddChild("Chest");
    ChestLid* lid = (chest->AddChild("Lid")->lid = std::make_unique<ChestLid>()).get();
    s.Frame();
    chest->SetActive(false);
    lid->open = true;
    s.Frames(30);
    EXPECT_EQ(lid->OpenDegrees(), 0);
}
