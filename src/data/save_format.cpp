// The save text: writer and reader.
//
// The writer emits one line of compact JSON, keys in record order, exactly
// as the JSON library's compact dump would. The reader is one handler fed
// with parser events (by the JSON library's streaming parser, or by a walk
// over simdjson's document where the build has it): keys may come in any
// order, unknown keys (with any value) are skipped, whitespace is whatever
// JSON allows, and every value is checked against what the game can hold,
// so that a record that would crash or corrupt a later screen or battle
// never gets into play. Neither parser nests on the stack, and the handler
// stops at a fixed depth, so hostile nesting costs no stack and little memory.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <nlohmann/json.hpp>

#include "data/data_manager.h"
#include "data/save_reader.h"
#include "data/save_writer.h"
#include "platform/strings.h"

#ifdef CHIBI_HAVE_SIMDJSON
#include <simdjson.h>
#endif
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

using Json = nlohmann::ordered_json;

// The writer builds the text directly: a save is written at every new unit
// and must stay cheap for a big roster. It writes through a plain pointer
// into room it made sure of beforehand (a unit at a time). Plain ASCII texts
// (all the game's own) go straight in; anything else is escaped by the JSON
// library, with bytes that are not UTF-8 (only a record built in memory
// could hold them; the reader refuses them) replaced rather than failing the
// save.

inline void Copy(char* p, const char* d, size_t n) {
    if (n >= 16) {
        std::memcpy(p, d, n);
    } else if (n >= 8) {
        std::memcpy(p, d, 8);
        std::memcpy(p + n - 8, d + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(p, d, 4);
        std::memcpy(p + n - 4, d + n - 4, 4);
    } else if (n > 0) {
        p[0] = d[0];
        p[n / 2] = d[n / 2];
        p[n - 1] = d[n - 1];
    }
}

// "00" .. "99", for the small numbers nearly every field holds.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Room a text can take: quotes, and at most six bytes for one ("\u001f", or
// a replacement character for a stray byte).
size_t TextRoom(const std::string& s) { return 2 + 6 * s.size(); }

constexpr size_t kIntRoom = 11;  // "-2147483648"
constexpr size_t kMoveRoom = 64 + 4 * kIntRoom;   // keys, braces, commas, numbers
constexpr size_t kUnitRoom = 96 + 6 * kIntRoom;

size_t UnitRoom(const DataManager::Unit& u) {
    size_t n = kUnitRoom + TextRoom(u.name);
    for (const auto& m : u.moves) n += kMoveRoom + TextRoom(m.name);
    return n;
}

// Each piece takes the write position and returns the next one: kept in a
// register, not reloaded after every byte written.
template <size_t N>
inline char* Put(char* p, const char (&piece)[N]) {
    std::memcpy(p, piece, N - 1);
    return p + N - 1;
}

inline char* Int(char* p, int v) {
    const unsigned u = static_cast<unsigned>(v);
    if (u < 10) {
        *p = char('0' + u);
        return p + 1;
    }
    if (u < 100) {
        std::memcpy(p, kDigitPairs + 2 * u, 2);
        return p + 2;
    }
    if (u < 1000) {
        *p = char('0' + u / 100);
        std::memcpy(p + 1, kDigitPairs + 2 * (u % 100), 2);
        return p + 3;
    }
    return std::to_chars(p, p + kIntRoom, v).ptr;
}

char* Text(char* p, const std::string& s) {
    if (platform::JsonPlain(s)) {
        *p = '"';
        Copy(p + 1, s.data(), s.size());
        p += s.size() + 1;
        *p = '"';
        return p + 1;
    }
    const std::string escaped = Json(s).dump(-1, ' ', false, Json::error_handler_t::replace);
    std::memcpy(p, escaped.data(), escaped.size());
    return p + escaped.size();
}

char* WriteUnit(char* p, const DataManager::Unit& u) {
    p = Put(p, "{\"selected\":");
    p = Int(p, u.selected);
    p = Put(p, ",\"name\":");
    p = Text(p, u.name);
    p = Put(p, ",\"model\":");
    p = Int(p, u.model);
    p = Put(p, ",\"animation\":");
    p = Int(p, u.animation);
    p = Put(p, ",\"face\":");
    p = Int(p, u.face);
    p = Put(p, ",\"rarity\":");
    p = Int(p, u.rarity);
    p = Put(p, ",\"hp\":");
    p = Int(p, u.hp);
    p = Put(p, ",\"moves\":[");
    for (size_t i = 0; i < u.moves.size(); ++i) {
        const auto& m = u.moves[i];
        if (i) *p++ = ',';
        p = Put(p, "{\"name\":");
        p = Text(p, m.name);
        p = Put(p, ",\"type\":");
        p = Int(p, m.type);
        p = Put(p, ",\"amount\":");
        p = Int(p, m.amount);
        p = Put(p, ",\"rate\":");
        p = Int(p, m.rate);
        p = Put(p, ",\"animation\":");
        p = Int(p, m.animation);
        *p++ = '}';
    }
    return Put(p, "]}");
}

// A text written a piece at a time into room made sure of beforehand. It
// starts from a guess (a game unit takes about 350 bytes) and grows when a
// piece could need more, so the whole worst case is never filled in.
class Output {
public:
    explicit Output(size_t guess) : text_(guess, '\0'), p_(text_.data()) {}
    char* Room(size_t n) {
        const size_t at = static_cast<size_t>(p_ - text_.data());
        if (text_.size() - at < n) {
            text_.resize(std::max(text_.size() * 2, at + n));
            p_ = text_.data() + at;
        }
        return p_;
    }
    void Done(char* end) { p_ = end; }
    std::string Take() {
        text_.resize(static_cast<size_t>(p_ - text_.data()));
        return std::move(text_);
    }

private:
    std::string text_;
    char* p_;
};

// Names and the date are cut to this many bytes on read (at a character's
// start): the game's own are a few letters, odd ones of thousands still lay
// out quickly, and a name of megabytes would make every frame take seconds.
constexpr size_t kMaxTextBytes = 16384;

std::string Capped(std::string s) {
    if (s.size() <= kMaxTextBytes) return s;
    size_t n = kMaxTextBytes;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;  // not inside a UTF-8 sequence
    s.resize(n);
    return s;
}
// The same for a text read in place (simdjson's), copied once.
[[maybe_unused]] std::string Capped(std::string_view s) {
    if (s.size() <= kMaxTextBytes) return std::string(s);
    size_t n = kMaxTextBytes;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return std::string(s.substr(0, n));
}

// Beyond this depth nothing of ours can be; extra keys with deeper values
// make the text unreadable rather than costing memory.
constexpr size_t kMaxDepth = 32;

// The keys of the record's three objects.
enum class Field {
    None,  // a key the game does not know: its value is skipped
    Gold, Rarity, Date, Units, PrizeBox,
    Selected, UnitName, Model, UnitAnimation, Face, UnitRarity, Hp, Moves,
    MoveName, Type, Amount, Rate, MoveAnimation,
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
    bool number_float(number_float_t, const string_t& raw) {
        // An integer past 64 bits is refused wherever it stands, as the fast
        // reader's parser does; a fraction only where a value of ours is due.
        if (raw.find_first_of(".eE") == std::string::npos) return BigInteger();
        return Fraction();
    }
    bool Fraction() { return Scalar("a fraction"); }
    bool BigInteger() { return Fail("an integer beyond 64 bits"); }
    bool binary(binary_t&) { return Scalar("binary"); }
    bool number_integer(number_integer_t v) { return Integer(v); }
    bool number_unsigned(number_unsigned_t v) {
        if (v > static_cast<number_unsigned_t>(std::numeric_limits<int64_t>::max()))
            return Integer(std::numeric_limits<int64_t>::max());
        return Integer(static_cast<int64_t>(v));
    }

    bool string(string_t& s) { return Text(std::move(s)); }
    // Either parser's text: moved in from the JSON library, copied once from
    // simdjson's document.
    template <typename S>
    bool Text(S&& s) {
        if (skip_ || (field_ == Field::None && InObject())) return true;
        switch (field_) {
            case Field::Date: return Seen(kDate), record.date = Capped(std::forward<S>(s)), true;
            case Field::UnitName: return Seen(kUnitName), unit_->name = Capped(std::forward<S>(s)), true;
            case Field::MoveName: return Seen(kMoveName), Move().name = Capped(std::forward<S>(s)), true;
            default: return Scalar("a text");
        }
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
                if (field_ == Field::None) return ++skip_, true;
                return Fail("'" + std::string(Name()) + "' holds an object");
        }
    }

    bool start_array(std::size_t n) {
        if (!Deeper()) return false;
        if (skip_) return ++skip_, true;
        switch (Where()) {
            case Ctx::Top: return Fail("the save text is a list, not a record");
            case Ctx::Units: return Fail("a unit is a list");
            case Ctx::Moves: return Fail("a move is a list");
            default: break;
        }
        if (field_ == Field::Units) {
            Seen(kUnits);
            record.units.clear();  // a repeated key: the last one counts
            // The count where the parser knows it: every item takes two bytes
            // of text or more, so even a hostile list reserves little.
            if (n != std::size_t(-1)) record.units.reserve(n);
            return Push(Ctx::Units);
        }
        if (field_ == Field::Moves) {
            Seen(kMoves);
            unit_->moves.clear();
            if (n != std::size_t(-1)) unit_->moves.reserve(std::min<std::size_t>(n, 6));
            return Push(Ctx::Moves);
        }
        if (field_ == Field::None) return ++skip_, true;
        return Fail("'" + std::string(Name()) + "' holds a list");
    }

    bool key(string_t& k) { return Key(k); }
    bool Key(std::string_view k) {
        if (!skip_) field_ = Lookup(Where(), k);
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
        kGold = 1, kRarity = 2, kDate = 4, kUnits = 8, kPrizeBox = 16,
        kSelected = 1, kUnitName = 2, kModel = 4, kUnitAnim = 8, kFace = 16, kUnitRarity = 32, kHp = 64, kMoves = 128,
        kMoveName = 1, kType = 2, kAmount = 4, kRate = 8, kMoveAnim = 16,
    };

    static Field Lookup(Ctx c, std::string_view k) {
        switch (c) {
            case Ctx::Record:
                if (k == "gold") return Field::Gold;
                if (k == "rarity") return Field::Rarity;
                if (k == "date") return Field::Date;
                if (k == "units") return Field::Units;
                if (k == "prizeBox") return Field::PrizeBox;
                break;
            case Ctx::Unit:
                switch (k.size()) {
                    case 2: if (k == "hp") return Field::Hp; break;
                    case 4:
                        if (k == "name") return Field::UnitName;
                        if (k == "face") return Field::Face;
                        break;
                    case 5:
                        if (k == "model") return Field::Model;
                        if (k == "moves") return Field::Moves;
                        break;
                    case 6: if (k == "rarity") return Field::UnitRarity; break;
                    case 8: if (k == "selected") return Field::Selected; break;
                    case 9: if (k == "animation") return Field::UnitAnimation; break;
                }
                break;
            case Ctx::Move:
                switch (k.size()) {
                    case 4:
                        if (k == "name") return Field::MoveName;
                        if (k == "type") return Field::Type;
                        if (k == "rate") return Field::Rate;
                        break;
                    case 6: if (k == "amount") return Field::Amount; break;
                    case 9: if (k == "animation") return Field::MoveAnimation; break;
                }
                break;
            default: break;
        }
        return Field::None;
    }

    // The key being read, for messages (only known keys get into one).
    const char* Name() const {
        static const char* const names[] = {"?", "gold", "rarity", "date", "units", "prizeBox", "selected", "name", "model",
                                            "animation", "face", "rarity", "hp", "moves", "name", "type",
                                            "amount", "rate", "animation"};
        static_assert(std::size(names) == static_cast<size_t>(Field::MoveAnimation) + 1);
        return names[static_cast<int>(field_)];
    }

    Ctx Where() const { return ctx_.back(); }
    bool InObject() const { return Where() == Ctx::Record || Where() == Ctx::Unit || Where() == Ctx::Move; }
    DataManager::Move& Move() { return unit_->moves.back(); }
    void Seen(uint32_t bit) { seen_.back() |= bit; }

    bool Push(Ctx c) {
        ctx_.push_back(c);
        seen_.push_back(0);
        field_ = Field::None;
        return true;
    }
    void Pop() {
        ctx_.pop_back();
        seen_.pop_back();
        field_ = Field::None;  // what follows is a key, or an item of a list
    }
    bool Deeper() {
        if (++depth_ > kMaxDepth) return Fail("nested too deeply");
        return true;
    }
    bool Fail(std::string why) {
        if (error.empty()) error = std::move(why);
        return false;
    }
    // A value of the wrong kind for where it stands (or of a skipped key).
    bool Scalar(const char* what) {
        if (skip_) return true;
        switch (Where()) {
            case Ctx::Top: return Fail(std::string("the save text is ") + what + ", not a record");
            case Ctx::Units: return Fail(std::string("a unit is ") + what);
            case Ctx::Moves: return Fail(std::string("a move is ") + what);
            default:
                if (field_ == Field::None) return true;
                return Fail("'" + std::string(Name()) + "' holds " + what);
        }
    }
    bool Store(int& field, uint32_t bit, int64_t v, int64_t lo, int64_t hi) {
        if (v < lo || v > hi)
            return Fail("'" + std::string(Name()) + "' is " + std::to_string(v) + ", outside " + std::to_string(lo) + ".." +
                        std::to_string(hi));
        field = static_cast<int>(v);
        Seen(bit);
        return true;
    }

    // The ranges are what the game's rules handle without a crash or a
    // corrupted record; everything else a 32-bit integer can hold is taken
    // (the battle's arithmetic saturates, a slot of 0 or below is no slot,
    // a box level outside 1..5 draws as its nearest). Refused: indexes into
    // the figure kit's models and faces, star counts (a star string is as
    // long as the count), and slots above 4 (the line-up has four places).
    bool Integer(int64_t v) {
        if (skip_) return true;
        constexpr int64_t kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
        switch (field_) {
            case Field::Gold: return Store(record.gold, kGold, v, kMin, kMax);
            case Field::Rarity: return Store(record.rarity, kRarity, v, kMin, kMax);
            case Field::PrizeBox: return Store(record.prizeBox, kPrizeBox, v, 4, 6);
            case Field::Selected: return Store(unit_->selected, kSelected, v, kMin, 4);
            case Field::Model: return Store(unit_->model, kModel, v, 0, 54);
            case Field::UnitAnimation: return Store(unit_->animation, kUnitAnim, v, kMin, kMax);
            case Field::Face: return Store(unit_->face, kFace, v, 0, 6);
            case Field::UnitRarity: return Store(unit_->rarity, kUnitRarity, v, 1, 5);
            case Field::Hp: return Store(unit_->hp, kHp, v, kMin, kMax);
            case Field::Type: return Store(Move().type, kType, v, kMin, kMax);
            case Field::Amount: return Store(Move().amount, kAmount, v, kMin, kMax);
            case Field::Rate: return Store(Move().rate, kRate, v, kMin, kMax);
            case Field::MoveAnimation: return Store(Move().animation, kMoveAnim, v, kMin, kMax);
            default: return Scalar("a number");
        }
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
    Field field_ = Field::None;
    DataManager::Unit* unit_ = nullptr;
    size_t depth_ = 0;
    size_t skip_ = 0;  // depth inside a skipped value
};

}  // namespace

namespace {

constexpr size_t kHeadRoom = 80 + 3 * kIntRoom;  // and the date's
constexpr size_t kTailRoom = 16 + kIntRoom;

char* WriteHead(char* p, const DataManager& d) {
    p = Put(p, "{\"gold\":");
    p = Int(p, d.gold);
    p = Put(p, ",\"rarity\":");
    p = Int(p, d.rarity);
    p = Put(p, ",\"date\":");
    p = Text(p, d.date);
    return Put(p, ",\"units\":[");
}

char* WriteTail(char* p, const DataManager& d) {
    *p++ = ']';
    if (d.prizeBox != DataManager::kNoPrizeBox) {
        p = Put(p, ",\"prizeBox\":");
        p = Int(p, d.prizeBox);
    }
    *p++ = '}';
    return p;
}

// A game unit takes about 350 bytes: room for a roster is guessed from this
// and grows when a unit could need more.
constexpr size_t kUnitGuess = 512;

// The room a thread's last writer made, for the next one (a second writer
// alive at the same time makes its own).
struct KeptRoom {
    std::unique_ptr<char[]> data;
    size_t size = 0;
};
thread_local KeptRoom t_keptRoom;

}  // namespace

std::string DataManager::ToSaveText() const {
    Output out(128 + TextRoom(date) + kUnitGuess * units.size());
    out.Done(WriteHead(out.Room(kHeadRoom + TextRoom(date)), *this));
    for (size_t i = 0; i < units.size(); ++i) {
        char* p = out.Room(1 + UnitRoom(*units[i]));
        if (i) *p++ = ',';
        out.Done(WriteUnit(p, *units[i]));
    }
    out.Done(WriteTail(out.Room(kTailRoom), *this));
    return out.Take();
}

SaveTextWriter::SaveTextWriter(const DataManager& record, size_t partBytes)
    : record_(record), partBytes_(std::max<size_t>(partBytes, 1)) {
    room_ = std::move(t_keptRoom.data);
    size_ = std::exchange(t_keptRoom.size, 0);
    // What this record takes, about: 70 % of the guess per unit, as kept
    // room of an earlier save of the same roster already has.
    const size_t want = 128 + TextRoom(record.date) + kUnitGuess * 7 / 10 * record.units.size();
    if (size_ < want) {
        room_.reset(new char[want]);  // not filled in: every byte handed out is written first
        size_ = want;
    }
}

SaveTextWriter::~SaveTextWriter() {
    if (room_ && size_ > t_keptRoom.size) {
        t_keptRoom.data = std::move(room_);
        t_keptRoom.size = size_;
    }
}

char* SaveTextWriter::Room(size_t n) {
    if (size_ - at_ < n) {
        const size_t grown = std::max(size_ * 2, at_ + n);
        std::unique_ptr<char[]> bigger(new char[grown]);
        std::memcpy(bigger.get(), room_.get(), at_);
        room_ = std::move(bigger);
        size_ = grown;
    }
    return room_.get() + at_;
}

std::string_view SaveTextWriter::Next() {
    const auto& units = record_.units;
    if (!head_) {
        at_ = size_t(WriteHead(Room(kHeadRoom + TextRoom(record_.date)), record_) - room_.get());
        head_ = true;
    }
    while (unit_ < units.size() && at_ - given_ < partBytes_) {
        const DataManager::Unit& u = *units[unit_];
        char* p = Room(1 + UnitRoom(u));
        if (unit_) *p++ = ',';
        at_ = size_t(WriteUnit(p, u) - room_.get());
        ++unit_;
    }
    if (unit_ == units.size() && !tail_) {
        at_ = size_t(WriteTail(Room(kTailRoom), record_) - room_.get());
        tail_ = true;
    }
    const std::string_view part(room_.get() + given_, at_ - given_);
    given_ = at_;
    return part;
}

std::string_view SaveTextWriter::Finish() {
    while (!Next().empty()) {
    }
    return std::string_view(room_.get(), at_);
}

std::string DataManager::UnitToText(const Unit& unit) {
    Output out(UnitRoom(unit));
    out.Done(WriteUnit(out.Room(UnitRoom(unit)), unit));
    return out.Take();
}

namespace {

// Checks both readers make before parsing. A raw zero byte is never JSON
// (inside a text it is written \u0000), but the JSON library's parser takes
// it for the end of the input; refuse it here so that a save padded with
// zeros, as a torn write can leave it, counts as damaged in both readers.
void CheckBytes(std::string_view text) {
    if (text.empty()) throw DataManager::LoadError("the save text is empty");
    if (text.find('\0') != std::string_view::npos) throw DataManager::LoadError("the save text holds a zero byte");
}

void ThrowIfFailed(bool ok, Reader& reader) {
    if (!ok) throw DataManager::LoadError(reader.error.empty() ? "the save text is not a record" : reader.error);
}

#ifdef CHIBI_HAVE_SIMDJSON
// Hands a parsed document to the reader as the same events the JSON
// library's parser gives, so both paths check exactly the same things. The
// document is at most kMaxDepth + 1 deep (the parser refuses deeper ones), so
// the recursion is bounded.
bool Walk(simdjson::dom::element e, Reader& r) {
    using T = simdjson::dom::element_type;
    switch (e.type()) {
        case T::OBJECT: {
            simdjson::dom::object o = e.get_object().value_unsafe();
            if (!r.start_object(o.size())) return false;
            for (auto field : o) {
                if (!r.Key(field.key) || !Walk(field.value, r)) return false;
            }
            return r.end_object();
        }
        case T::ARRAY: {
            simdjson::dom::array a = e.get_array().value_unsafe();
            if (!r.start_array(a.size())) return false;
            for (auto item : a)
                if (!Walk(item, r)) return false;
            return r.end_array();
        }
        case T::INT64: return r.number_integer(e.get_int64().value_unsafe());
        case T::UINT64: return r.number_unsigned(e.get_uint64().value_unsafe());
        case T::DOUBLE: return r.Fraction();  // its parser refuses integers past 64 bits itself
        case T::STRING: return r.Text(e.get_string().value_unsafe());
        case T::BOOL: return r.boolean(e.get_bool().value_unsafe());
        case T::NULL_VALUE: return r.null();
    }
    return false;
}
#endif

}  // namespace

#ifdef CHIBI_HAVE_SIMDJSON
namespace {

// Unaligned words of the text, for comparing keys and finding texts' ends.
inline uint64_t Load64(const char* d) {
    uint64_t w;
    std::memcpy(&w, d, 8);
    return w;
}
inline uint64_t Load32(const char* d) {
    uint32_t w;
    std::memcpy(&w, d, 4);
    return w;
}

// The game's own layout, read straight off the text: the writer's bytes
// exactly (its keys in its order, no spaces, texts without escapes, numbers
// as it writes them), with the same checks as the handler above. It only
// ever says yes: on anything else, or anything outside what the game can
// hold, it gives up and the general reader reads the whole text again and
// gives the answer (the record, or what is wrong with it). A save the game
// wrote is read without building a document first.
class OwnLayout {
public:
    explicit OwnLayout(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    bool Read(DataManager& record) {
        constexpr int64_t kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
        std::string_view date;
        if (!Lit("{\"gold\":") || !Int(record.gold, kMin, kMax) || !Lit(",\"rarity\":") ||
            !Int(record.rarity, kMin, kMax) || !Lit(",\"date\":") || !Text(date) || !Lit(",\"units\":["))
            return false;
        record.date = Capped(date);
        // Every unit takes a few hundred bytes of text: a hostile text
        // reserves little.
        record.units.reserve(size_t(end_ - p_) / 256);
        if (!Lit("]")) {
            do {
                auto unit = std::make_unique<DataManager::Unit>();
                if (!Unit(*unit)) return false;
                record.units.push_back(std::move(unit));
            } while (Lit(","));
            if (!Lit("]")) return false;
        }
        if (Lit(",\"prizeBox\":") && !Int(record.prizeBox, 4, 6)) return false;
        return Lit("}") && p_ == end_;
    }

private:
    // The key pieces are 2..16 bytes: compared in (overlapping) words.
    template <size_t N>
    bool Lit(const char (&piece)[N]) {
        constexpr size_t n = N - 1;
        static_assert(n >= 1 && n <= 16);
        if (size_t(end_ - p_) < n) return false;
        bool same;
        if constexpr (n >= 8)
            same = Load64(p_) == Load64(piece) && Load64(p_ + n - 8) == Load64(piece + n - 8);
        else if constexpr (n >= 4)
            same = Load32(p_) == Load32(piece) && Load32(p_ + n - 4) == Load32(piece + n - 4);
        else
            same = std::memcmp(p_, piece, n) == 0;
        if (same) p_ += n;
        return same;
    }

    // An integer as the writer writes one: no leading zero, no "-0", at
    // most ten digits; then within lo..hi. Digit by digit: where the number
    // ends is a branch the processor predicts (a field's numbers are mostly
    // the same length), so reading the next key need not wait for it, as it
    // waited for a length worked out from the bytes.
    __attribute__((always_inline)) bool Int(int& out, int64_t lo, int64_t hi) {
        const char* q = p_;
        if (q == end_) return false;
        const bool negative = *q == '-';
        q += negative;
        if (q == end_ || unsigned(*q - '0') >= 10) return false;
        int64_t v = *q++ - '0';
        if (v == 0) {
            if (negative) return false;                                 // "-0"
            if (q != end_ && unsigned(*q - '0') < 10) return false;     // a leading zero
        } else {
            for (int n = 1; q != end_ && unsigned(*q - '0') < 10; ++n) {
                if (n == 10) return false;  // beyond any int
                v = v * 10 + (*q++ - '0');
            }
        }
        if (negative) v = -v;
        if (v < lo || v > hi) return false;
        out = int(v);
        p_ = q;
        return true;
    }

    // A text without escapes or control bytes (the whole text's UTF-8 was
    // checked before), its end found many bytes at a time.
    bool Text(std::string_view& out) {
        if (p_ == end_ || *p_ != '"') return false;
        const char* from = p_ + 1;
        const char* q = StopIn(from);
        if (q == end_ || *q != '"') return false;
        out = std::string_view(from, size_t(q - from));
        p_ = q + 1;
        return true;
    }

    // The first quote, backslash or control byte from q on, or end_.
    const char* StopIn(const char* q) const {
#ifdef __SSE2__
        // Sixteen bytes at a time: most names end within the first sixteen.
        for (; end_ - q >= 16; q += 16) {
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
            const __m128i stops = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(w, _mm_set1_epi8('"')), _mm_cmpeq_epi8(w, _mm_set1_epi8('\\'))),
                _mm_cmpeq_epi8(_mm_min_epu8(w, _mm_set1_epi8(0x1F)), w));  // bytes up to 0x1F
            if (const unsigned mask = unsigned(_mm_movemask_epi8(stops))) return q + __builtin_ctz(mask);
        }
#endif
        constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
        for (; end_ - q >= 8; q += 8) {
            const uint64_t w = Load64(q), quote = w ^ (kOnes * '"'), slash = w ^ (kOnes * '\\');
            const uint64_t stop =
                (((quote - kOnes) & ~quote) | ((slash - kOnes) & ~slash) | ((w - kOnes * 0x20) & ~w)) & kHigh;
            if (stop) return q + __builtin_ctzll(stop) / 8;  // the first one (borrows only spoil bytes after it)
        }
        while (q < end_ && *q != '"' && *q != '\\' && static_cast<unsigned char>(*q) >= 0x20) ++q;
        return q;
    }

    // Into an empty string: appending takes a shorter path than assigning.
    static void Assign(std::string& to, std::string_view s) {
        if (s.size() <= kMaxTextBytes)
            to.append(s.data(), s.size());
        else
            to = Capped(s);
    }

    bool Unit(DataManager::Unit& u) {
        constexpr int64_t kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
        std::string_view name;
        if (!Lit("{\"selected\":") || !Int(u.selected, kMin, 4) || !Lit(",\"name\":") || !Text(name) ||
            !Lit(",\"model\":") || !Int(u.model, 0, 54) || !Lit(",\"animation\":") || !Int(u.animation, kMin, kMax) ||
            !Lit(",\"face\":") || !Int(u.face, 0, 6) || !Lit(",\"rarity\":") || !Int(u.rarity, 1, 5) ||
            !Lit(",\"hp\":") || !Int(u.hp, kMin, kMax) || !Lit(",\"moves\":["))
            return false;
        Assign(u.name, name);
        // Read into kept room first, so the unit's list is allocated once at
        // its size and every name copied once.
        size_t n = 0;
        do {
            if (n == std::size(moves_)) return false;  // more than a unit can have
            MoveText& m = moves_[n++];
            if (!Lit("{\"name\":") || !Text(m.name) || !Lit(",\"type\":") || !Int(m.type, kMin, kMax) ||
                !Lit(",\"amount\":") || !Int(m.amount, kMin, kMax) || !Lit(",\"rate\":") || !Int(m.rate, kMin, kMax) ||
                !Lit(",\"animation\":") || !Int(m.animation, kMin, kMax) || !Lit("}"))
                return false;
        } while (Lit(","));
        if (!Lit("]}")) return false;
        u.moves.resize(n);
        for (size_t i = 0; i < n; ++i) {
            DataManager::Move& to = u.moves[i];
            Assign(to.name, moves_[i].name);
            to.type = moves_[i].type;
            to.amount = moves_[i].amount;
            to.rate = moves_[i].rate;
            to.animation = moves_[i].animation;
        }
        return true;
    }

    struct MoveText {
        std::string_view name;
        int type, amount, rate, animation;
    };
    const char* p_;
    const char* end_;
    MoveText moves_[6];
};

}  // namespace
#endif

namespace save_reader {

DataManager ReadWithJsonLibrary(std::string_view text) {
    CheckBytes(text);
    Reader reader;
    bool ok = false;
    try {
        ok = Json::sax_parse(text.begin(), text.end(), &reader);
    } catch (const std::exception& e) {
        // The parser reports through parse_error; this only catches what it
        // throws on its own (memory).
        if (reader.error.empty()) reader.error = e.what();
    }
    ThrowIfFailed(ok, reader);
    return std::move(reader.record);
}

bool HaveFastReader() {
#ifdef CHIBI_HAVE_SIMDJSON
    return true;
#else
    return false;
#endif
}

std::optional<DataManager> ReadOwnLayout(std::string_view text) {
#ifdef CHIBI_HAVE_SIMDJSON
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.remove_prefix(3);
    if (!simdjson::validate_utf8(text.data(), text.size())) return std::nullopt;
    DataManager record;
    if (!OwnLayout(text).Read(record)) return std::nullopt;
    return record;
#else
    (void)text;
    return std::nullopt;
#endif
}

DataManager ReadFast(std::string_view text) {
    // (The own layout takes no empty text and no zero byte; the document's
    // reader checks for them before it reads.)
    if (std::optional<DataManager> own = ReadOwnLayout(text)) return std::move(*own);
    return ReadDocument(text);
}

DataManager ReadDocument(std::string_view text) {
#ifdef CHIBI_HAVE_SIMDJSON
    CheckBytes(text);
    // A byte-order mark is not ours to write, but a text edited elsewhere may
    // carry one; the JSON library skips it too.
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.remove_prefix(3);
    // A parser per load: a record is loaded once a run, and its memory (a few
    // times the text) goes back at once.
    simdjson::dom::parser parser;
    Reader reader;
    simdjson::dom::element doc;
    simdjson::error_code error = parser.allocate(std::max<size_t>(text.size(), 64), kMaxDepth + 1);
    if (!error) error = parser.parse(text.data(), text.size(), true).get(doc);
    if (error) {
        reader.error = simdjson::error_message(error);
        ThrowIfFailed(false, reader);
    }
    ThrowIfFailed(Walk(doc, reader), reader);
    return std::move(reader.record);
#else
    return ReadWithJsonLibrary(text);
#endif
}

}  // namespace save_reader

DataManager DataManager::FromSaveText(std::string_view text) { return save_reader::ReadFast(text); }
