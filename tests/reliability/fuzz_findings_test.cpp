// Inputs the fuzz targets found faults with, kept so the faults stay mended.
// Each must be refused the documented way, never with another exception.
#include <gtest/gtest.h>

#include "platform/scene_file.h"

using namespace platform;

TEST(FuzzFindings, BrokenSceneTextsAreSceneFileErrors) {
    const std::string cases[] = {
        // A number beyond a double's range threw the JSON library's own
        // out_of_range error past the reader.
        "44444444444444444444444444444444444.444444444444444444E44444444444444444444444444",
        R"({"scene":"X","objects":[{"name":"A","position":[1e999,0,0]}]})",
        R"({"scene":"X","reference":[-1e400,720],"objects":[]})",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        EXPECT_THROW(ParseSceneText(text, "case.json", "/nonexistent"), SceneFileError);
    }
}
