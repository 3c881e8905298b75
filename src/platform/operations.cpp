/*
 * Keeps a table of callables under their names. The shorter Add forms wrap their function into the
 * common signature, dropping the source object, and Check tests a name and number against the
 * table without calling anything.
 */
#include "platform/operations.h"

namespace platform {

void Operations::Add(Operation op) {
    // Copied first because op is moved from below; a name added again replaces the earlier entry.
    std::string n = op.name;
    ops_[n] = std::move(op);
}

void Operations::Add(const std::string& name, std::function<void()> fn) {
    Add(Operation{name, false, 0, 0, [fn = std::move(fn)](Object*, int) { fn(); }});
}

void Operations::Add(const std::string& name, int minArg, int maxArg, std::function<void(int)> fn) {
    Add(Operation{name, true, minArg, maxArg, [fn = std::move(fn)](Object*, int a) { fn(a); }});
}

const Operation* Operations::Find(const std::string& name) const {
    auto it = ops_.find(name);
    return it == ops_.end() ? nullptr : &it->second;
}

std::string Operations::Check(const std::string& name, std::optional<int> arg) const {
    // These two are accepted without being registered, and come before the lookup, so an entry of
    // the same name would not change the answer.
    if (name == "Hide" || name == "Show") return arg ? name + " takes no number" : "";
    const Operation* op = Find(name);
    if (!op) return "unknown operation " + name;
    if (!op->takesArg) return arg ? name + " takes no number" : "";
    if (!arg) return name + " needs a number";
    if (*arg < op->minArg || *arg > op->maxArg)
        return name + " takes " + std::to_string(op->minArg) + " to " + std::to_string(op->maxArg) + ", not " +
               std::to_string(*arg);
    return "";
}

std::vector<std::string> Operations::Names() const {
    std::vector<std::string> v;
    for (auto& [k, _] : ops_) v.push_back(k);
    return v;
}

}  // namespace platform
