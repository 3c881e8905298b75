// The save text: writer and reader.
//
// The writer emits one line of compact JSON, keys in record order, exactly
// as the JSON library's compact dump would. The reader
// is a SAX handler that fills the record straight from the parser's events:
// keys may come in any order, unknown keys (with any value) are skipped,
// whitespace is whatever JSON allows, and every value is checked against
// what the game can hold, so that a record that would crash or corrupt a
// later screen or battle never gets into play. The parser itself keeps its
// nesting on the heap, and we stop it at a fixed depth, so hostile nesting
// costs neither stack nor much memory.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

#include "data/data_manager.h"

namespace {

using Json = nlohmann::ordered_json;

// The writer builds the text directly: a save is written at every new unit
// and must stay cheap for a big roster. Plain ASCII texts (all the game's
// own) go straight in; anything else is escaped by the JSON library, with
// bytes that are not UTF-8 (only a record built in memory could hold them;
// the reader refuses them) replaced rather than failing the save.
void AppendText(std::string& out, const std::string& s) {
    const bool plain = std::all_of(s.begin(), s.end(), [](char c) {
        return c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
    });
    if (plain) {
        out += '"';
        out += s;
        out += '"';
        return;
    }
    out += Json(s).dump(-1, ' ', false, Json::error_handler_t::replace);
}

void AppendInt(std::string& out, int v) {
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void AppendUnit(std::string& out, const DataManager::Unit& u) {
    out += "{\"selected\":";
    AppendInt(out, u.selected);
    out += ",\"name\":";
    AppendText(out, u.name);
    out += ",\"model\":";
    AppendInt(out, u.model);
    out += ",\"animation\":";
    AppendInt(out, u.animation);
    out += ",\"face\":";
    AppendInt(out, u.face);
    out += ",\"rarity\":";
    AppendInt(out, u.rarity);
    out += ",\"hp\":";
    AppendInt(out, u.hp);
    out += ",\"moves\":[";
    for (size_t i = 0; i < u.moves.size(); ++i) {
        const auto& m = u.moves[i];
        if (i) out += ',';
        out += "{\"name\":";
        AppendText(out, m.name);
        out += ",\"type\":";
        AppendInt(out, m.type);
        out += ",\"amount\":";
        AppendInt(out, m.amount);
        out += ",\"rate\":";
        AppendInt(out, m.rate);
        out += ",\"animation\":";
        AppendInt(out, m.animation);
        out += '}';
    }
    out += "]}";
}

// Beyond this depth nothing of ours can be; extra keys with deeper values
// make the text unreadable rather than costing memory.
constexpr size_t kMaxDepth = 32;

struct IntField {
    const char* key;
    int64_t lo, hi;
};

class Reader {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    DataManager record;
    std::string error;

    bool null() { return Scalar("null"); }
    bool boolean(bool) { return Scalar("a boolean"); }
    bool number_float(number_float_t, const string_t&) { return Scalar("a fraction or an oversized number"); }
    bool binary(binary_t&) { return Scalar("binary"); }
    bool number_integer(number_integer_t v) { return Integer(v); }
    bool number_unsigned(number_unsigned_t v) {
        if (v > static_cast<number_unsigned_t>(std::numeric_limits<int64_t>::max())) return Integer(std::numeric_limits<int64_t>::max());
        return Integer(static_cast<int64_t>(v));
    }

    bool string(string_t& s) {
        if (skip_) return true;
        switch (Where()) {
            case Ctx::Record:
                if (key_ == "date") return Set(kDate, [&] { record.date = std::move(s); });
                break;
            case Ctx::Unit:
                if (key_ == "name") return Set(kUnitName, [&] { unit_->name = std::move(s); });
                break;
            case Ctx::Move:
                if (key_ == "name") return Set(kMoveName, [&] { Move().name = std::move(s); });
                break;
            default: break;
        }
        return Scalar("a text");
    }

    bool start_object(std::size_t) {
        if (!Deeper()) return false;
        if (skip_) return ++skip_, true;
        switch (Where()) {
            case Ctx::Top: return Push(Ctx::Record);
            case Ctx::Units:
                record.units.push_back(std::make_unique<DataManager::Unit>());
                unit_ = record.units.back().get();
                return Push(Ctx::Unit);
            case Ctx::Moves:
                unit_->moves.emplace_back();
                return Push(Ctx::Move);
            default:
                if (Unknown()) return ++skip_, true;
                return Fail("'" + key_ + "' holds an object");
        }
    }

    bool start_array(std::size_t) {
        if (!Deeper()) return false;
        if (skip_) return ++skip_, true;
        switch (Where()) {
            case Ctx::Record:
                if (key_ == "units") {
                    seen_.back() |= kUnits;
                    record.units.clear();  // a repeated key: the last one counts
                    return Push(Ctx::Units);
                }
                break;
            case Ctx::Unit:
                if (key_ == "moves") {
                    seen_.back() |= kMoves;
                    unit_->moves.clear();
                    return Push(Ctx::Moves);
                }
                break;
            case Ctx::Top: return Fail("the save text is a list, not a record");
            case Ctx::Units: return Fail("a unit is a list");
            case Ctx::Moves: return Fail("a move is a list");
            default: break;
        }
        if (Unknown()) return ++skip_, true;
        return Fail("'" + key_ + "' holds a list");
    }

    bool key(string_t& k) {
        if (!skip_) key_ = std::move(k);
        return true;
    }

    bool end_object() {
        --depth_;
        if (skip_) return --skip_, true;
        bool ok = true;
        switch (Where()) {
            case Ctx::Record: ok = CheckRecord(); break;
            case Ctx::Unit: ok = CheckUnit(); break;
            case Ctx::Move: ok = CheckMove(); break;
            default: break;
        }
        Pop();
        return ok;
    }

    bool end_array() {
        --depth_;
        if (skip_) return --skip_, true;
        Pop();
        return true;
    }

    template <typename Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& ex) {
        if (error.empty()) error = ex.what();
        return false;
    }

private:
    enum class Ctx { Top, Record, Units, Unit, Moves, Move };
    // Keys seen in the object being read, one bit a key.
    enum : uint32_t {
        kGold = 1, kRarity = 2, kDate = 4, kUnits = 8,
        kSelected = 1, kUnitName = 2, kModel = 4, kUnitAnim = 8, kFace = 16, kUnitRarity = 32, kHp = 64, kMoves = 128,
        kMoveName = 1, kType = 2, kAmount = 4, kRate = 8, kMoveAnim = 16,
    };

    Ctx Where() const { return ctx_.back(); }
    DataManager::Move& Move() { return unit_->moves.back(); }

    bool Push(Ctx c) {
        ctx_.push_back(c);
        seen_.push_back(0);
        key_.clear();
        return true;
    }
    void Pop() {
        ctx_.pop_back();
        seen_.pop_back();
    }
    bool Deeper() {
        if (++depth_ > kMaxDepth) return Fail("nested too deeply");
        return true;
    }
    bool Fail(std::string why) {
        if (error.empty()) error = std::move(why);
        return false;
    }
    // A key the game does not know, inside one of its objects.
    bool Unknown() const {
        const Ctx c = Where();
        if (c != Ctx::Record && c != Ctx::Unit && c != Ctx::Move) return false;
        static const char* const known[3][8] = {
            {"gold", "rarity", "date", "units"},
            {"selected", "name", "model", "animation", "face", "rarity", "hp", "moves"},
            {"name", "type", "amount", "rate", "animation"},
        };
        const int row = c == Ctx::Record ? 0 : c == Ctx::Unit ? 1 : 2;
        for (const char* k : known[row])
            if (k && key_ == k) return false;
        return true;
    }
    bool Scalar(const char* what) {
        if (skip_) return true;
        if (Unknown()) return true;
        switch (Where()) {
            case Ctx::Top: return Fail(std::string("the save text is ") + what + ", not a record");
            case Ctx::Units: return Fail(std::string("a unit is ") + what);
            case Ctx::Moves: return Fail(std::string("a move is ") + what);
            default: return Fail("'" + key_ + "' holds " + what);
        }
    }
    template <typename Fn>
    bool Set(uint32_t bit, Fn fn) {
        seen_.back() |= bit;
        fn();
        return true;
    }
    bool Store(int& field, uint32_t bit, int64_t v, int64_t lo, int64_t hi) {
        if (v < lo || v > hi)
            return Fail("'" + key_ + "' is " + std::to_string(v) + ", outside " + std::to_string(lo) + ".." + std::to_string(hi));
        field = static_cast<int>(v);
        seen_.back() |= bit;
        return true;
    }

    bool Integer(int64_t v) {
        if (skip_) return true;
        constexpr int64_t kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
        switch (Where()) {
            case Ctx::Record:
                if (key_ == "gold") return Store(record.gold, kGold, v, 0, kMax);
                if (key_ == "rarity") return Store(record.rarity, kRarity, v, 1, 5);
                break;
            case Ctx::Unit: {
                auto& u = *unit_;
                if (key_ == "selected") return Store(u.selected, kSelected, v, 0, 4);
                if (key_ == "model") return Store(u.model, kModel, v, 0, 54);
                if (key_ == "animation") return Store(u.animation, kUnitAnim, v, kMin, kMax);
                if (key_ == "face") return Store(u.face, kFace, v, 0, 6);
                if (key_ == "rarity") return Store(u.rarity, kUnitRarity, v, 1, 5);
                if (key_ == "hp") return Store(u.hp, kHp, v, 1, 999);
                break;
            }
            case Ctx::Move: {
                auto& m = Move();
                if (key_ == "type") return Store(m.type, kType, v, kMin, kMax);
                if (key_ == "amount") return Store(m.amount, kAmount, v, 0, 350);
                if (key_ == "rate") return Store(m.rate, kRate, v, 0, 200);
                if (key_ == "animation") return Store(m.animation, kMoveAnim, v, kMin, kMax);
                break;
            }
            default: break;
        }
        return Scalar("a number");
    }

    static std::string Missing(uint32_t seen, std::initializer_list<std::pair<uint32_t, const char*>> keys) {
        for (auto [bit, name] : keys)
            if (!(seen & bit)) return name;
        return {};
    }
    bool CheckRecord() {
        std::string m = Missing(seen_.back(), {{kGold, "gold"}, {kRarity, "rarity"}, {kDate, "date"}, {kUnits, "units"}});
        return m.empty() || Fail("the record has no '" + m + "'");
    }
    bool CheckUnit() {
        std::string m = Missing(seen_.back(), {{kSelected, "selected"}, {kUnitName, "name"}, {kModel, "model"},
                                               {kUnitAnim, "animation"}, {kFace, "face"}, {kUnitRarity, "rarity"},
                                               {kHp, "hp"}, {kMoves, "moves"}});
        if (!m.empty()) return Fail("a unit has no '" + m + "'");
        const size_t n = unit_->moves.size();
        if (n < 1 || n > 6) return Fail("a unit has " + std::to_string(n) + " moves");
        return true;
    }
    bool CheckMove() {
        std::string m = Missing(seen_.back(), {{kMoveName, "name"}, {kType, "type"}, {kAmount, "amount"},
                                               {kRate, "rate"}, {kMoveAnim, "animation"}});
        return m.empty() || Fail("a move has no '" + m + "'");
    }

    std::vector<Ctx> ctx_{Ctx::Top};
    std::vector<uint32_t> seen_{0};
    std::string key_;
    DataManager::Unit* unit_ = nullptr;
    size_t depth_ = 0;
    size_t skip_ = 0;  // depth inside a skipped value
};

}  // namespace

std::string DataManager::ToSaveText() const {
    std::string out;
    out.reserve(64 + units.size() * 400);
    out += "{\"gold\":";
    AppendInt(out, gold);
    out += ",\"rarity\":";
    AppendInt(out, rarity);
    out += ",\"date\":";
    AppendText(out, date);
    out += ",\"units\":[";
    for (size_t i = 0; i < units.size(); ++i) {
        if (i) out += ',';
        AppendUnit(out, *units[i]);
    }
    out += "]}";
    return out;
}

std::string DataManager::UnitToText(const Unit& unit) {
    std::string out;
    AppendUnit(out, unit);
    return out;
}

DataManager DataManager::FromSaveText(std::string_view text) {
    if (text.empty()) throw LoadError("the save text is empty");
    Reader reader;
    bool ok = false;
    try {
        ok = Json::sax_parse(text.begin(), text.end(), &reader);
    } catch (const std::exception& e) {
        // The parser reports through parse_error; this only catches what it
        // throws on its own (memory).
        if (reader.error.empty()) reader.error = e.what();
    }
    if (!ok) throw LoadError(reader.error.empty() ? "the save text is not a record" : reader.error);
    return std::move(reader.record);
}
