// A roster entry: the unit it stands for. Its own button calls ClickMe.
#pragma once
#include "data/data_manager.h"

class UnitButton {
public:
    DataManager::Unit* u = nullptr;

    // Click sound, then the unit's preview.
    void ClickMe();
};
