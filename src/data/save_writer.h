// The save text made a part at a time, for a save that writes each part to
// the file while the next one is being made (DataManager::Save). The bytes
// are exactly ToSaveText()'s. The text is made into room kept between saves
// on the same thread, so a save of a big roster neither allocates nor
// touches fresh pages each time; the record must not change while a writer
// of it lives.
#pragma once
#include <cstddef>
#include <memory>
#include <string_view>

#include "data/data_manager.h"
#include "platform/files.h"

class SaveTextWriter : public platform::TextParts {
public:
    // Parts of about this many bytes: big enough that each write is worth
    // its call, small enough that the disk starts early.
    static constexpr size_t kPartBytes = 512 * 1024;

    explicit SaveTextWriter(const DataManager& record, size_t partBytes = kPartBytes);
    ~SaveTextWriter() override;
    SaveTextWriter(const SaveTextWriter&) = delete;
    SaveTextWriter& operator=(const SaveTextWriter&) = delete;

    // The next part; empty once the text is whole.
    std::string_view Next() override;
    // Makes whatever is left and returns the whole text (valid while the
    // writer lives).
    std::string_view Finish();

private:
    char* Room(size_t n);

    const DataManager& record_;
    const size_t partBytes_;
    std::unique_ptr<char[]> room_;
    size_t size_ = 0;   // of room_
    size_t at_ = 0;     // bytes made
    size_t given_ = 0;  // bytes handed out as parts
    size_t unit_ = 0;   // next unit to write
    bool head_ = false, tail_ = false;
};
