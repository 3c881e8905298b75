// The boot: the main scene is held back until sign-in and the cloud read are
// over, and every outcome leaves the process-wide state the main scene
// plays with.
#include "services_support.h"

using namespace services_test;

namespace {

struct BootCase {
    const char* name;
    bool signIn;
    std::vector<local::ServiceFault> failing;
    const char* stored;  // text of CLOUD_SAVE, or nullptr for none stored
    bool enabled, cloudCopy, loadFromCloud;
    const char* cloudSave;
    const char* logLine;
};

}  // namespace

TEST(Boot, EveryOutcomeReleasesTheMainSceneOnceWithItsState) {
    const BootCase cases[] = {
        {"sign-in failed", false, {}, "{\"gold\":5}", false, false, false, "", "Google Play API Enabled: False"},
        {"open failed", true, {local::ServiceFault::Open}, "{\"gold\":5}", true, false, false, "",
         "Google Play API Enabled: True"},
        {"read failed", true, {local::ServiceFault::Read}, "{\"gold\":5}", true, true, false, "",
         "Google Play API Enabled: True"},
        {"read a text", true, {}, "{\"gold\":5}", true, true, true, "{\"gold\":5}", "Google Play API Enabled: True"},
        {"read an empty saved game", true, {}, "", true, true, true, "", "Google Play API Enabled: True"},
        {"nothing stored yet", true, {}, nullptr, true, true, true, "", "Google Play API Enabled: True"},
    };
    for (const BootCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.client.settings.signInOk = c.signIn;
        rig.client.settings.failing.insert(c.failing.begin(), c.failing.end());
        if (c.stored) rig.StoreSavedGame("CLOUD_SAVE", c.stored, 1000);
        rig.BootToMain();
        EXPECT_EQ(SceneLoader::callbacks, 1);
        EXPECT_EQ(GooglePlayManager::googlePlayEnabled, c.enabled);
        EXPECT_EQ(GooglePlayManager::gameCloud != nullptr, c.cloudCopy);
        EXPECT_EQ(GooglePlayManager::loadFromCloud, c.loadFromCloud);
        EXPECT_EQ(GooglePlayManager::cloudSave, c.cloudSave);
        auto logs = rig.EventsOf("log");
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0]["text"], c.logLine);
        // Nothing more is pending that could release a second time.
        rig.Frames(10);
        SceneLoader::Callback();  // a stray late call: the load is long gone
        EXPECT_EQ(SceneLoader::callbacks, 1);
        EXPECT_EQ(rig.SceneName(), "Main");
    }
}

TEST(Boot, MainSceneWaitsHiddenForASlowSignInAndCloudRead) {
    Rig rig;
    rig.client.settings.latency = 1.0;  // sign-in, open and read: a second each
    rig.Boot();
    rig.Until(0.5);
    ASSERT_NE(rig.engine->PendingLoad(), nullptr);
    EXPECT_TRUE(rig.engine->PendingLoad()->loaded);  // ready long before...
    EXPECT_EQ(rig.SceneName(), "Boot");               // ...but held back
    rig.Until(2.9);
    EXPECT_EQ(rig.SceneName(), "Boot");  // signed in and opened, still reading
    EXPECT_TRUE(GooglePlayManager::googlePlayEnabled);
    rig.Until(3.1);
    EXPECT_EQ(rig.SceneName(), "Main");
    EXPECT_TRUE(GooglePlayManager::loadFromCloud);
}

TEST(Boot, SignInAnsweredBeforeTheLoadCompletesShowsMainAsSoonAsItIsLoaded) {
    Rig rig;
    rig.client.settings.signInOk = false;  // answered in the next frame
    rig.Boot();
    rig.Frame();  // the load completes in this frame, the answer comes in it too
    EXPECT_EQ(SceneLoader::callbacks, 1);
    rig.Frame();
    EXPECT_EQ(rig.SceneName(), "Main");
}

TEST(Boot, ASignInSlowerThanTheClientsTimeLimitStillEndsTheBoot) {
    Rig rig;
    rig.client.settings.latency = 1000;
    rig.client.settings.timeout = 5;
    rig.Boot();
    rig.Until(4.9);
    EXPECT_EQ(rig.SceneName(), "Boot");
    rig.Until(5.1);
    EXPECT_EQ(rig.SceneName(), "Main");
    EXPECT_FALSE(GooglePlayManager::googlePlayEnabled);
    EXPECT_EQ(rig.EventsOf("log").at(0)["text"], "Google Play API Enabled: False");
}

TEST(Boot, ResetProcessStateIsAFreshStart) {
    Rig rig;
    rig.StoreSavedGame("CLOUD_SAVE", "{}", 10);
    rig.BootToMain();
    ASSERT_TRUE(GooglePlayManager::loadFromCloud);
    Rig::ResetAll();
    EXPECT_FALSE(GooglePlayManager::googlePlayEnabled);
    EXPECT_FALSE(GooglePlayManager::loadFromCloud);
    EXPECT_EQ(GooglePlayManager::gameCloud, nullptr);
    EXPECT_EQ(GooglePlayManager::cloudSave, "");
    EXPECT_EQ(GooglePlayManager::stopWatch.ElapsedMs(), 0);
    EXPECT_EQ(SceneLoader::asyncLoad, nullptr);
    EXPECT_EQ(SceneLoader::callbacks, 0);
    EXPECT_EQ(AdManager::callback, nullptr);
    // A late Callback after the main scene is shown touches nothing.
    SceneLoader::Callback();
    EXPECT_EQ(SceneLoader::callbacks, 0);
}
