// "Move progress to another device" (opened from the settings screen): a
// screen drawn over the game (like the achievements screen) that asks the game server for a transfer code on
// this device, or takes one typed in on the new device. Keys on screen, so
// it works the same with a mouse, a finger or a scripted session:
//   MoveProgress/Panel/GetCode, .../HaveCode      choose
//   MoveProgress/Panel/Field0 (password) .../Field1 (code)   pick a field
//   MoveProgress/Panel/Keys/K0..K35, .../Keys/Delete         type
//   MoveProgress/Panel/Go, .../Close
// Results show in MoveProgress/Panel/Message (the code, or what went wrong).
#pragma once
#include <functional>
#include <string>

namespace platform {
class Engine;
}

namespace platform::remote {

class RemoteGameServices;

class TransferScreen {
public:
    static constexpr const char* kOverlay = "MoveProgress";
    // `onMoved`: an account was taken over (the game keeps its record aside).
    TransferScreen(RemoteGameServices& client, std::function<void()> onMoved)
        : client_(client), onMoved_(std::move(onMoved)) {}
    // Registers the screen's operations on `engine` (MoveProgressOpen, ...).
    void Register(Engine& engine);
    void Open();
    void Close();
    bool IsOpen() const;

private:
    enum class Mode { Choose, GetCode, HaveCode, Done };
    void Build();
    void Type(int key);
    void Go();
    std::string Shown(int field) const;

    RemoteGameServices& client_;
    std::function<void()> onMoved_;
    Mode mode_ = Mode::Choose;
    int field_ = 0;  // 0: password, 1: code
    std::string password_, code_, message_;
    bool busy_ = false;
};

}  // namespace platform::remote
