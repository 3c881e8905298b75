// The readers behind DataManager::FromSaveText. They check the same things
// and must agree on every text (the fuzz target holds them to it): the JSON
// library's streaming parser, everywhere; where the build has simdjson, a
// walk over its document through the same handler, about five times
// quicker on a big roster, and before it a reader of the game's own layout
// that takes the writer's texts without building a document. The first
// two throw DataManager::LoadError.
#pragma once
#include <optional>
#include <string_view>

#include "data/data_manager.h"

namespace save_reader {

DataManager ReadWithJsonLibrary(std::string_view text);
bool HaveFastReader();
// The fast reader (simdjson's document, walked through the same handler),
// or the JSON library's where there is none.
DataManager ReadDocument(std::string_view text);
// The game's own layout read straight off the text (the fast reader's
// builds only): the writer's exact bytes, checked as the handler checks
// them. Nothing when the text is laid out any other way or holds anything
// the handler would refuse: it never refuses a text itself.
std::optional<DataManager> ReadOwnLayout(std::string_view text);
// What the game loads with: its own layout where the text has it, else
// ReadDocument.
DataManager ReadFast(std::string_view text);

}  // namespace save_reader
