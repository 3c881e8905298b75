// Fuzzes the save-text reader with arbitrary bytes, as a damaged or hostile
// Save.data or cloud copy would reach it. The readers must agree on every
// input (the own-layout reader may leave one to the others); what they
// accept must save back to a text that reads back the same, and must be
// safe to play with (slots, order, descriptions).
//   build/<dir>/save_reader_fuzz -dict=fuzz/save_reader.dict fuzz/save_corpus
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "data/data_manager.h"
#include "data/save_reader.h"

namespace {

std::optional<DataManager> Read(DataManager (*reader)(std::string_view), std::string_view text) {
    try {
        return reader(text);
    } catch (const DataManager::LoadError&) {
        return std::nullopt;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<DataManager> fast = Read(save_reader::ReadFast, text);
    std::optional<DataManager> document = Read(save_reader::ReadDocument, text);
    std::optional<DataManager> library = Read(save_reader::ReadWithJsonLibrary, text);
    // The own layout may leave a text to the others, never read one otherwise.
    std::optional<DataManager> own = save_reader::ReadOwnLayout(text);
    if (fast.has_value() != library.has_value() || document.has_value() != library.has_value()) std::abort();
    if (own && !library) std::abort();
    if (!fast) return 0;
    const std::string saved = fast->ToSaveText();
    if (saved != library->ToSaveText() || saved != document->ToSaveText()) std::abort();
    if (own && own->ToSaveText() != saved) std::abort();
    if (DataManager::FromSaveText(saved).ToSaveText() != saved) std::abort();

    // A record that loads is one the game can play with.
    DataManager::SelectedUnits slots = fast->GetSelectedUnits();  // never out of range
    (void)slots;
    fast->SortUnits();
    for (const auto& u : fast->units) {
        if (u->moves.empty() || u->moves.size() > 6) std::abort();
        for (const auto& m : u->moves) (void)m.Tooltip();
    }
    return 0;
}
