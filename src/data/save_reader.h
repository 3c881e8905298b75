// The two readers behind DataManager::FromSaveText. Both check the same
// things through one handler and must agree on every text (the fuzz target
// holds them to it): the JSON library's streaming parser, everywhere, and a
// faster one (simdjson) where the build has it, about five times quicker on a
// big roster. Both throw DataManager::LoadError.
#pragma once
#include <string_view>

#include "data/data_manager.h"

namespace save_reader {

DataManager ReadWithJsonLibrary(std::string_view text);
bool HaveFastReader();
// The fast reader, or the JSON library's where there is none.
DataManager ReadFast(std::string_view text);

}  // namespace save_reader
