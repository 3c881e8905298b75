// What the UI font costs at start: loading the glyph atlas the build baked
// (the window and the page; headless runs read only the metrics), beside
// reading the same bytes, the least any loader does.
#include <benchmark/benchmark.h>

#include <fstream>
#include <vector>

#include "platform/assets.h"
#include "platform/font.h"

namespace {

std::string AtlasFile() { return platform::GlyphAtlasFile(platform::FindFontDir(platform::FindAssetsDir())); }

void BM_GlyphAtlasLoad(benchmark::State& state) {
    const bool pixels = state.range(0) != 0;
    std::string file = AtlasFile(), err;
    for (auto _ : state) {
        platform::Font f;
        if (!f.Load(file, err, pixels)) state.SkipWithError(err.c_str());
        benchmark::DoNotOptimize(f.atlas.data());
    }
}
BENCHMARK(BM_GlyphAtlasLoad)->Arg(1)->Arg(0)->ArgName("pixels")->Unit(benchmark::kMillisecond);

void BM_GlyphAtlasReadOnly(benchmark::State& state) {
    std::string file = AtlasFile();
    for (auto _ : state) {
        std::ifstream in(file, std::ios::binary | std::ios::ate);
        std::vector<char> bytes(size_t(in.tellg()));
        in.seekg(0);
        in.read(bytes.data(), std::streamsize(bytes.size()));
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_GlyphAtlasReadOnly)->Unit(benchmark::kMillisecond);

}  // namespace
