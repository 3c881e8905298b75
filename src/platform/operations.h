// Operations that scene buttons and scripted sessions call by name, e.g.
// {"call": "ConfirmBox", "arg": 1}. The composition root registers the game's
// operations; the engine dispatches button presses through this table.
#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Object;

struct Operation {
    std::string name;
    bool takesArg = false;
    int minArg = 0, maxArg = 0;  // valid numbers when takesArg
    // source: the pressed button (nullptr for a scripted call)
    std::function<void(Object* source, int arg)> fn;
};

class Operations {
public:
    void Add(Operation op);
    void Add(const std::string& name, std::function<void()> fn);
    void Add(const std::string& name, int minArg, int maxArg, std::function<void(int)> fn);
    const Operation* Find(const std::string& name) const;
    // Empty when valid, else why not.
    std::string Check(const std::string& name, std::optional<int> arg) const;
    std::vector<std::string> Names() const;
    void Clear() { ops_.clear(); }

private:
    std::map<std::string, Operation> ops_;
};

}  // namespace platform
