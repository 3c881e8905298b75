// The one controller of the main scene: start-up, the thirteen screens and
// the menu dispatcher, the error box, the confirm box (shop, cup entry,
// selling), loot boxes, and the roster with the unit preview.
//
// Every change of screen goes the same way: hide all screens, usually play
// the click and start the black dip, then DelayFunction(code, wait) shows the
// target screen when the wait is over. Buttons in the scene call the public
// operations below directly (bindings in assets/scenes/Main.json).
#pragma once
#include <array>
#include <string>

#include "data/data_manager.h"
#include "platform/audio.h"
#include "platform/object.h"
#include "platform/scene.h"
#include "platform/sequence.h"

class QueryMaker;
// What the game flow asks of the battle screen: battle/ implements it and
// the composition root wires it, so the flow knows nothing of the battle's
// insides (the battle, in turn, hands back through FinishBattle).
class BattleLink {
public:
    virtual ~BattleLink() = default;
    virtual void SetAudioPlayer(platform::AudioSource* a) = 0;
    virtual void StartNewBattle(int difficulty) = 0;
};

class GameController {
public:
    using Unit = DataManager::Unit;

    // Shared for the whole run.
    static DataManager data;
    static DataManager::SelectedUnits selectedUnits;  // place k-1: the unit in battle slot k
    static GameController* singleton;
    // Back to a fresh process: an empty record, no battle slots.
    static void ResetProcessState();

    // Screens, by their position in the screen container (child 0 of the
    // controller's object).
    platform::Object* titleUI = nullptr;         // 0
    platform::Object* mainMenuUI = nullptr;      // 1
    platform::Object* unitsUI = nullptr;         // 2
    platform::Object* unitPreviewUI = nullptr;   // 3
    platform::Object* shopUI = nullptr;          // 4
    platform::Object* obtainBoxUI = nullptr;     // 5
    platform::Object* openBoxUI = nullptr;       // 6
    platform::Object* battleSelectUI = nullptr;  // 7
    platform::Object* battleUI = nullptr;        // 8
    platform::Object* goldUI = nullptr;          // 9
    platform::Object* creditsUI = nullptr;       // 10
    platform::Object* confirmBoxUI = nullptr;    // 11
    int confirm = 0;
    platform::Object* noMoneyBoxUI = nullptr;    // 12
    platform::AudioSource* audioPlayer = nullptr;
    Unit* selectedUnit = nullptr;
    int price = 0;
    int box = 0;
    int rewardBox = -1;
    int difficulty = 0;
    bool dirtyFlag = false;

    // Scene content.
    const platform::AudioClip* menuMusic = nullptr;
    const platform::AudioClip* music1 = nullptr;
    const platform::AudioClip* music2 = nullptr;
    const platform::AudioClip* music3 = nullptr;
    const platform::AudioClip* music4 = nullptr;
    const platform::AudioClip* music5 = nullptr;
    const platform::AudioClip* victorySFX = nullptr;
    const platform::AudioClip* defeatSFX = nullptr;
    const platform::AudioClip* startSFX = nullptr;
    const platform::AudioClip* menuSFX = nullptr;
    const platform::AudioClip* boxGetSFX = nullptr;
    const platform::AudioClip* buySFX = nullptr;
    // A 4-star and a 5-star unit's own reveal sounds (none: no sound).
    const platform::AudioClip* reveal4SFX = nullptr;
    const platform::AudioClip* reveal5SFX = nullptr;
    const platform::Sky* skybox1 = nullptr;
    const platform::Sky* skybox2 = nullptr;
    const platform::Sky* skybox3 = nullptr;
    const platform::Sky* skybox4 = nullptr;
    const platform::Sky* skybox5 = nullptr;
    QueryMaker* unitBox = nullptr;
    QueryMaker* unitPreview = nullptr;
    QueryMaker* unitPlayer = nullptr;
    QueryMaker* unitEnemy = nullptr;
    platform::Object* unitButton = nullptr;  // roster-entry template
    BattleLink* battle = nullptr;

    // The controller's own object (its child 0 is the screen container) and
    // its scene, for cloning roster entries.
    platform::Object* self = nullptr;
    platform::Scene* scene = nullptr;

    // Box and cup tables.
    static constexpr int kBoxPrice[4] = {5, 50, 500, 5000};
    static constexpr int kCupFee[5] = {0, 0, 0, 500, 10000};
    static constexpr int kCupSlots[5] = {1, 2, 3, 4, 4};
    static const char* const kBoxQuestion[4];
    static const char* const kCupQuestion[5];
    static const char* const kCupSlotMessage[5];
    static constexpr const char* kNotEnoughMoney = "Not enough money.";
    static constexpr const char* kSignInMessage = "Sign in to Google Play Games to view achievements!";
    // Sale price of a unit of rarity r (1 to 5 stars).
    static int SalePrice(int r);

    GameController() = default;
    ~GameController();
    GameController(const GameController&) = delete;
    GameController& operator=(const GameController&) = delete;

    // Start-up: run once in the main scene's first frame.
    void Start();
    void LoadData();

    // Menus.
    void StartGame();
    void ChangeMenu(int f);
    void MenuSound();
    void AchievementsButton();
    void HideAllUIs();
    void UpdateGoldText();
    platform::Sequence DelayFunction(int f, float s);
    void ErrorBox(const std::string& s);
    void FinishBattle(int r);  // the battle hands back to the main menu

    // Confirm box.
    void ConfirmBox(int type);
    void YesInConfirmBox();
    bool CheckSelectedUnits(int i) const;

    // Loot boxes.
    int CalcBoxRarity(int i);
    platform::Sequence PrepareLootBox(int i);
    void ObtainBoxBox(int i);
    void OkayObtainBox();
    // A new process shows the hint on a box's opening again.
    static void ResetHurryHint();
    // How long the new unit is shown unless a tap goes on sooner.
    static constexpr float kRevealSeconds = 5.0f;
    // The rare reveal over the new unit (OpenBox/Glory: Four, Five) for
    // a unit of this many stars, with its sound; nothing under 4 stars.
    void ShowGlory(int stars);

    // Roster and preview.
    static std::string StarString(int i);
    void LoadUnitButtons();
    void UnitPreviewBox(Unit* u);
    void MakePreviewUnitAttack(int i);
    void SelectUnit(int i);

    // gold + amount, held within the 32-bit range: a sum past the maximum
    // stays at the maximum (signed overflow would be undefined).
    static int AddGold(int gold, int amount);

private:
    void MainMenuStep();
    void BattleStart();
    void ClosingSteps();
    void Sale();
    bool InRoster(const Unit* u) const;
    static void Camera(int cam);
    static void Fade();
};
