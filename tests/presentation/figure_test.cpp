// Figure stands and scene figures: what the player sees of a unit's figure.
#include "stage.h"

using namespace platform;
using stage::Stage;

namespace {

// The fields a stand reads, as the game's unit records hold them.
struct TestMove {
    int animation;
};
// The tests hand this record to CreateUnit by value, by raw pointer and by shared pointer. The
// defaults matter: several tests expect the idle pose 105 and face 1 without setting them.
struct TestUnit {
    int model = 3;
    int animation = 105;  // fighting stance
    int face = 1;
    // AttackUnit takes an index into this list, so 0 plays 106 and 2 plays 54. With three entries,
    // 3 is the first index out of range.
    std::vector<TestMove> moves{{106}, {107}, {54}};
};

}  // namespace

TEST(QueryMaker, ShowsTheFigureAtTheStandAtTwiceTheTemplateSize) {
    struct Case {
        int model;
        Vec3 templateScale;
    };
    // Models 0 and 54 are the two ends of the template list. The uneven scale of the last case
    // shows that each axis is doubled by itself: 1, 2, 3 must become 2, 4, 6.
    const Case cases[] = {{0, {1, 1, 1}}, {54, {0.5f, 0.5f, 0.5f}}, {20, {1, 2, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        Stage s;
        // The stand sits under a moved and turned parent: its world place counts.
        Object* corner = s.scene->Root()->AddChild("Corner");
        // Both turns are about the y axis, so the stand faces 90 - 30 = 60 degrees in the world. A
        // figure made from the stand's local values alone would fail the place and turn checks
        // below.
        corner->localPosition = {10, 0, -4};
        corner->localRotation = Quat::AngleAxis(90, {0, 1, 0});
        Object* standObj = corner->AddChild("unitPreview");
        standObj->localPosition = {2, 0.5f, 0};
        standObj->localRotation = Quat::AngleAxis(-30, {0, 1, 0});
        auto* q = standObj->AddScript<QueryMaker>();
        q->gameObject = standObj;
        q->modelTemplates = s.Kids(s.figures);
        // The scale is set on the template before CreateUnit, because the figure's size is derived
        // from it.
        q->modelTemplates[size_t(c.model)]->localScale = c.templateScale;
        s.Frame();

        TestUnit u;
        u.model = c.model;
        q->CreateUnit(u);
        ASSERT_TRUE(q->exists);
        Object* fig = q->myFigure;
        EXPECT_EQ(fig->Parent(), s.scene->Root());  // free-standing, not on the stand
        EXPECT_EQ(fig->figure->model, c.model);
        EXPECT_EQ(fig->name, "Figure" + std::to_string(c.model));
        EXPECT_TRUE(stage::Near(fig->WorldPosition(), standObj->WorldPosition()));
        EXPECT_TRUE(stage::SameTurn(fig->WorldRotation(), standObj->WorldRotation()));
        EXPECT_TRUE(stage::Near(fig->WorldScale(), c.templateScale * 2.0f));
        EXPECT_TRUE(fig->ActiveInHierarchy());
        // Moving the stand later leaves the figure where it was made.
        standObj->localPosition = {0, 0, 0};
        EXPECT_FALSE(stage::Near(fig->WorldPosition(), standObj->WorldPosition()));
    }
}

TEST(QueryMaker, NewFigureReplacesTheOldAndRemovingTwiceIsHarmless) {
    Stage s;
    QueryMaker* q = s.AddStand("unitPlayer");
    s.Frame();
    TestUnit a, b;
    b.model = 9;
    q->CreateUnit(a);
    // No DestroyUnit comes between the two calls: CreateUnit itself has to clear the stand, or two
    // figures would be left in the scene.
    q->CreateUnit(b);
    EXPECT_EQ(s.FiguresInScene(), 1);
    EXPECT_EQ(q->myFigure->figure->model, 9);
    q->DestroyUnit();
    EXPECT_EQ(s.FiguresInScene(), 0);
    EXPECT_FALSE(q->exists);
    size_t events = s.Events("figure").size();
    q->DestroyUnit();  // empty stand: nothing happens
    EXPECT_EQ(s.Events("figure").size(), events);

    auto ev = s.Events("figure");
    std::vector<std::string> actions;
    for (auto& e : ev) {
        EXPECT_EQ(e["stand"], "unitPlayer");
        actions.push_back(e["action"]);
    }
    // Each creation reports three events in this order. The first remove comes from the second
    // CreateUnit, ahead of its own create, so entries 4 to 6 describe model 9. The face event
    // carries its face number under "code", as the animate event does its animation.
    EXPECT_EQ(actions, (std::vector<std::string>{"create", "animate", "face", "remove", "create", "animate", "face",
                                                  "remove"}));
    EXPECT_EQ(ev[4]["model"], 9);
    EXPECT_EQ(ev[5]["code"], 105);
    EXPECT_EQ(ev[6]["code"], 1);
}

TEST(QueryMaker, TheUnitsOwnFaceStaysWhateverTheAnimationBrings) {
    // Codes whose animation comes with a face of its own.
    const int codes[] = {5, 7, 8, 54, 56, 206, 251, 352, 450, 106};
    for (int unitFace = 0; unitFace < 7; ++unitFace) {
        Stage s;
        QueryMaker* q = s.AddStand("unitEnemy");
        s.Frame();
        TestUnit u;
        u.face = unitFace;
        // Idle code 4 is not among the codes tried, so the check after three seconds can tell a
        // return to idle from a demonstration still held.
        u.animation = 4;
        q->CreateUnit(u);
        EXPECT_EQ(q->face->face, unitFace);
        for (int code : codes) {
            SCOPED_TRACE(testing::Message() << "face " << unitFace << " code " << code);
            // No frame passes between these calls, so the unit's face must be back in place by the
            // time the call returns, not a frame later.
            q->AttackUnitDirect(code);
            EXPECT_EQ(q->animator->animation, code);
            EXPECT_EQ(q->face->face, unitFace);
        }
        s.RunTo(s.Now() + 3.0);
        EXPECT_EQ(q->animator->animation, 4);
        EXPECT_EQ(q->face->face, unitFace);
    }
}

TEST(QueryMaker, ReturnsToIdleThreeSecondsAfterTheLastDemonstration) {
    for (double dt : {1.0 / 60, 1.0 / 30}) {
        SCOPED_TRACE(dt);
        Stage s(dt);
        QueryMaker* q = s.AddStand("unitPreview");
        s.Frame();
        q->CreateUnit(TestUnit{});
        double t0 = s.Now();
        q->AttackUnit(0);  // punch
        EXPECT_EQ(q->animator->animation, 106);
        s.RunTo(t0 + 2.0);
        q->AttackUnit(2);  // bow, 2 s later
        EXPECT_EQ(q->animator->animation, 54);
        // The first request, made at t0, would return to idle at 3 s. The extra frame goes past
        // that moment, so a return that was still pending would show here.
        s.RunTo(t0 + 3.0);
        s.Frame();
        EXPECT_EQ(q->animator->animation, 54) << "the first request's return to idle was not cancelled";
        // The second request came at 2 s, so its return is due at 2 + 3 = 5 s: the bow holds one
        // frame before that and the idle pose is back on the frame itself.
        s.RunTo(t0 + 5.0 - dt);
        EXPECT_EQ(q->animator->animation, 54);
        s.Frame();
        EXPECT_EQ(q->animator->animation, 105);
        EXPECT_EQ(q->face->face, 1);
    }
}

TEST(QueryMaker, DemonstrationReplacesARunningOneAtOnce) {
    Stage s;
    QueryMaker* q = s.AddStand("unitPlayer");
    s.Frame();
    q->CreateUnit(TestUnit{});
    q->AttackUnitDirect(58);  // lies down
    s.Frames(5);
    q->AttackUnitDirect(405);
    EXPECT_EQ(q->animator->animation, 405);
    // Time 0 straight after the call shows that the new animation starts from its beginning and
    // does not take over the five frames already played.
    EXPECT_EQ(q->animator->AnimTime(), 0);
}

TEST(QueryMaker, SellingDuringADemonstrationLeavesTheStandAlone) {
    Stage s;
    QueryMaker* q = s.AddStand("unitPreview");
    s.Frame();
    {
        // The unit is passed as a raw pointer and freed when the block ends, one second into the
        // demonstration. A return to idle that still ran would find neither the figure nor the
        // record.
        auto sold = std::make_unique<TestUnit>();
        q->CreateUnit(sold.get());
        q->AttackUnit(1);
        s.RunTo(s.Now() + 1.0);
        q->DestroyUnit();
    }  // the unit record is gone too
    size_t events = s.Events("figure").size();
    // This runs to 3.5 s after the attack, past the 3 s at which the return was due. The unchanged
    // event count shows that nothing was posed in that time.
    s.RunTo(s.Now() + 2.5);
    EXPECT_FALSE(q->exists);
    EXPECT_EQ(s.FiguresInScene(), 0);
    EXPECT_EQ(s.Events("figure").size(), events);
}

TEST(QueryMaker, PendingReturnToIdlePosesAFigureMadeMeanwhile) {
    Stage s;
    QueryMaker* q = s.AddStand("unitEnemy");
    s.Frame();
    q->CreateUnit(TestUnit{});
    q->AttackUnit(0);
    s.RunTo(s.Now() + 1.0);
    TestUnit next;
    next.model = 40;
    next.animation = 406;
    next.face = 6;
    q->CreateUnit(next);
    q->AttackUnitDirect(451);
    // The demonstration on the new figure began at 1 s, so its return is due at 4 s, where this
    // run ends. The pose and face must come from the second unit, 406 and 6, not from the first
    // unit's 105 and 1.
    s.RunTo(s.Now() + 3.0);
    EXPECT_EQ(q->animator->animation, 406);
    EXPECT_EQ(q->face->face, 6);
    EXPECT_EQ(s.FiguresInScene(), 1);
}

TEST(QueryMaker, OutOfRangeRequestsShowNothingAndDoNotCrash) {
    Stage s;
    QueryMaker* q = s.AddStand("unitBox");
    s.Frame();
    TestUnit bad;
    bad.model = 55;  // past the template list
    q->CreateUnit(bad);
    EXPECT_FALSE(q->exists);
    EXPECT_EQ(s.FiguresInScene(), 0);
    // With no figure on the stand, both kinds of request have nothing to pose and must simply
    // return.
    q->AttackUnit(0);
    q->AttackUnitDirect(5);
    bad.model = -1;
    q->CreateUnit(bad);
    EXPECT_FALSE(q->exists);

    // A null pointer and an empty shared pointer both count as no unit. The cast is there because
    // a bare nullptr does not name a unit type.
    q->CreateUnit(static_cast<TestUnit*>(nullptr));
    q->CreateUnit(std::shared_ptr<TestUnit>());
    EXPECT_FALSE(q->exists);

    q->CreateUnit(std::make_shared<TestUnit>());
    q->AttackUnit(3);  // the unit has three moves
    q->AttackUnit(-1);
    EXPECT_EQ(q->animator->animation, 105);
    // Four seconds is longer than the three-second return, so an ignored request that had left
    // something pending would have acted by now.
    s.RunTo(s.Now() + 4);
    EXPECT_EQ(q->animator->animation, 105);
}

TEST(QueryController, PosesItsSceneFigureOnceAtStart) {
    Stage s;
    Object* o = s.scene->Root()->AddChild("Dancer");
    o->figure = std::make_unique<FigureControl>();
    auto* c = o->AddScript<QueryController>();
    c->gameObject = o;
    // The face is set apart from the animation and has to win over the one that code 351 brings,
    // so Start must leave 5 showing.
    c->myAnimation = 351;  // dance pose two, which also brings a face
    c->myFace = 5;
    s.scene->onStart.push_back([c] { c->Start(); });
    s.Frame();
    EXPECT_EQ(o->figure->animation, 351);
    EXPECT_EQ(o->figure->face, 5);
    // Unlike a stand's demonstration, this pose has no return to idle: it still holds at 10 s,
    // well past three seconds.
    s.RunTo(10);
    EXPECT_EQ(o->figure->animation, 351);
}
