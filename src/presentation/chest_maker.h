// Shows the treasure chest of a loot box: closed for 3 s, lid opening, then
// sinking until it is removed 7 s after it was shown.
#pragma once
#include <vector>

#include "platform/object.h"
#include "platform/sequence.h"

class ChestMaker {
public:
    std::vector<platform::Object*> modelTemplates;  // indexed by box index 0..6
    static ChestMaker* singleton;
    bool exists = false;
    bool move = false;
    platform::Object* myChest = nullptr;

    platform::Object* gameObject = nullptr;  // where chests appear

    ~ChestMaker();
    void Start();
    void Update();  // per frame: the sinking
    // chest: box index, -1 (daily box) to 6.
    void CreateAndOpen(int chest);
    // Template index of the chest shown (or last shown).
    int ShownIndex() const { return shownIndex_; }

private:
    platform::Sequence FinishAnimation();
    platform::Sequence running_;
    int shownIndex_ = 0;
};
