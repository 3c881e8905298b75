/*
 * A request to show an ad either becomes the single running video, held in playing_, or is
 * answered as failed by a delayed post. A running video is driven by a chain of posted ticks,
 * which redraw the countdown from the player's clock until a tick or the Skip button ends it. Both
 * ways of answering emit the event first and then call the game's callback. Posted work watches
 * generation_ through a weak pointer, so replacing that pointer on a reset silences whatever is
 * still queued.
 */
#include "platform/local/local_ads.h"

#include <algorithm>
#include <cmath>

#include "platform/engine.h"
#include "platform/events.h"
#include "platform/local/overlay.h"

namespace platform::local {

namespace {
// Seconds between two ticks. The clock decides when a video is over, not a count of ticks, so it
// ends on the first tick at or past its length.
constexpr float kTick = 0.1f;
constexpr float kNoFillDelay = 0.5f;  // how long "no video available" takes to say so
}  // namespace

// Matching is exact and case-sensitive; `out` is left as it was when the text is unknown.
bool ParseShowResult(const std::string& t, ShowResult& out) {
    if (t == "finished" || t == "finish") out = ShowResult::Finished;
    else if (t == "skipped" || t == "skip") out = ShowResult::Skipped;
    else if (t == "failed" || t == "fail") out = ShowResult::Failed;
    else return false;
    return true;
}

struct LocalAds::Video {
    // Carried by each posted tick, so that a tick can tell whether its own video is still the one
    // playing.
    uint64_t id = 0;
    std::string placement;
    ShowOptions options;
    double start = 0;
    bool autoSkip = false;
    // Compared with the active scene before it is followed, since the scene may be gone by the
    // time the video ends.
    Scene* scene = nullptr;
};

// The number inside is not read; what counts is whether the pointer is still alive. Destroying the
// client expires it too.
LocalAds::LocalAds() : generation_(std::make_shared<int>(0)) {}
LocalAds::~LocalAds() = default;

void LocalAds::Initialize(const std::string& gameId, bool testMode) {
    // An empty id leaves the client uninitialised, and requests are then answered Failed.
    initialized_ = !gameId.empty();
    gameId_ = gameId;
    testMode_ = testMode;
}

void LocalAds::AnswerLater(const std::string& placement, ShowOptions options, ShowResult r) {
    Engine* e = Engine::Current();
    if (!e) return;
    std::weak_ptr<int> gen = generation_;
    e->Post([gen, placement, options = std::move(options), r] {
        if (gen.expired()) return;
        Emit("ad", Json{{"placement", placement}, {"result", ToString(r)}});
        if (options.resultCallback) options.resultCallback(r);
    }, kNoFillDelay);
}

void LocalAds::Show(const std::string& placementId, ShowOptions options) {
    // The one-off outcome is used up even when this request then fails for another reason, such as
    // a video already playing.
    ShowResult r = nextOutcome.value_or(outcome);
    nextOutcome.reset();
    Engine* e = Engine::Current();
    Scene* scene = e ? e->ActiveScene() : nullptr;
    if (!initialized_ || playing_ || r == ShowResult::Failed || !scene || placementId.empty()) {
        AnswerLater(placementId, std::move(options), ShowResult::Failed);
        return;
    }
    playing_ = std::make_unique<Video>();
    playing_->id = nextId_++;
    playing_->placement = placementId;
    playing_->options = std::move(options);
    playing_->start = FlicksToSeconds(e->PlayerNow());
    playing_->autoSkip = r == ShowResult::Skipped;
    playing_->scene = scene;

    e->operations.Add(kSkipOperation, [this] { Skip(); });
    const Color white{1, 1, 1, 1};
    Object* o = MakeOverlay(*scene, kOverlay, "adVideoUI", Color{0.04f, 0.04f, 0.08f, 1});
    Object* video = AddBox(o, "Video", {0.5f, 0.44f}, {1000, 500}, "panel", Color{0.98f, 0.45f, 0.6f, 1});
    // The compact canvas may be just 940 reference pixels wide, where a box of 1000 would not fit;
    // the second rectangle is therefore 820.
    PlaceCompact(video, {0.5f, 0.46f}, {820, 300});
    PlaceCompact(AddText(video, "Brand", {0.5f, 0.42f}, {900, 120}, "SPARKLE SODA", 84, white, true), {0.5f, 0.42f},
                 {780, 100});
    PlaceCompact(AddText(video, "Slogan", {0.5f, 0.66f}, {900, 50}, "The fizz of champions!", 34, white),
                 {0.5f, 0.7f}, {780, 44});
    PlaceCompact(AddText(o, "Notice", {0.1f, 0.06f}, {240, 40}, "Advertisement", 22, Color{0.85f, 0.85f, 0.9f, 1}),
                 {0.16f, 0.06f}, {220, 36});
    PlaceCompact(AddText(o, "Countdown", {0.85f, 0.06f}, {320, 40}, "", 24, white, true), {0.8f, 0.06f}, {300, 36});
    Object* bar = AddBox(o, "Progress", {0.5f, 0.95f}, {1000, 10}, "panel", Color{0.25f, 0.25f, 0.3f, 1});
    PlaceCompact(bar, {0.5f, 0.95f}, {820, 10});
    // The fill is the played share of the bar, whatever the bar's width.
    Object* fill = AddBox(bar, "Fill", {0, 0}, {0, 0}, "panel", Color{1.0f, 0.82f, 0.2f, 1});
    // The size is zero, so the anchors alone give the width: nothing at first, then half the bar
    // once 2.5 of 5 seconds have played.
    fill->rect.anchorMax = {0, 1};
    fill->rect.pivot = {0, 0.5f};
    Object* skip = AddButton(o, "Skip", {0.9f, 0.86f}, {180, 56}, "Skip ad", kSkipOperation);
    skip->button->backKey = true;
    PlaceCompact(skip, {0.86f, 0.86f}, {180, 60});
    ShowOverlay(o);
    // The first tick runs at once, because the countdown label was created empty.
    Tick(playing_->id);
}

void LocalAds::Tick(uint64_t id) {
    // A tick left over from an earlier video stops here. If video 1 is skipped and video 2 starts
    // within a tenth of a second, the queued tick for 1 sees id 2 and does not start a second
    // chain.
    if (!playing_ || playing_->id != id) return;
    Engine* e = Engine::Current();
    if (!e) return;
    Object* o = FindOverlay(kOverlay);
    if (!o || e->ActiveScene() != playing_->scene) {
        End(ShowResult::Failed);  // the screen it played on is gone
        return;
    }
    double elapsed = FlicksToSeconds(e->PlayerNow()) - playing_->start;
    // Tested before the full length, so Skipped wins when both times have passed.
    if (playing_->autoSkip && elapsed >= skipAfterSeconds) {
        End(ShowResult::Skipped);
        return;
    }
    if (elapsed >= videoSeconds) {
        End(ShowResult::Finished);
        return;
    }
    double left = std::max(0.0, videoSeconds - elapsed);
    // Rounds up, so 4.2 seconds left reads as 5. The tiny subtraction keeps rounding noise such as
    // 4.0000000001 from showing 5 instead of 4.
    int secs = int(std::ceil(left - 1e-9));
    std::string text = "Reward in " + std::to_string(secs) + " s";
    // Ticks come about ten times a second but the text changes once, so the label is left alone in
    // between.
    if (Object* c = o->Find("Countdown"); c && c->Text() != text) c->SetText(text);
    if (Object* fill = o->Find("Progress/Fill"))
        fill->rect.anchorMax.x = float(std::clamp(elapsed / videoSeconds, 0.0, 1.0));
    if (Object* v = o->Find("Video"); v && v->picture) {
        // A slow swing of colour, so the "video" is seen to play.
        float k = float(0.5 + 0.5 * std::sin(elapsed * 2.0));
        v->picture->color = Color{0.98f - 0.4f * k, 0.45f + 0.2f * k, 0.6f + 0.3f * k, 1};
    }
    std::weak_ptr<int> gen = generation_;
    // The generation is tested before `this` is touched, as the client may be destroyed while the
    // tick waits.
    e->Post([this, gen, id] {
        if (!gen.expired()) Tick(id);
    }, kTick);
}

void LocalAds::Skip() {
    if (playing_) End(ShowResult::Skipped);
}

void LocalAds::End(ShowResult r) {
    // Taking the video out first makes Playing() false before the callback runs, so the callback
    // may call Show again, and a second End finds nothing to answer.
    std::unique_ptr<Video> p = std::move(playing_);
    if (!p) return;
    Engine* e = Engine::Current();
    if (e && e->ActiveScene() == p->scene) {
        if (Object* o = FindOverlay(kOverlay)) {
            o->SetActive(false);
            p->scene->Destroy(o);
        }
    }
    Emit("ad", Json{{"placement", p->placement}, {"result", ToString(r)}});
    if (p->options.resultCallback) p->options.resultCallback(r);
}

// A running video is dropped without an event or a callback. The outcome and durations keep their
// settings, and nextId_ goes on counting so ids are not reused.
void LocalAds::ResetProcessState() {
    generation_ = std::make_shared<int>(0);
    playing_.reset();
    nextOutcome.reset();
    initialized_ = false;
    testMode_ = false;
    gameId_.clear();
}

}  // namespace platform::local
