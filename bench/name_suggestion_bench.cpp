// What an unknown component type costs the loader, by the length of the
// name: the nearest-name suggestion alone (declared names compared, time),
// and a whole scene text with that type, built or refused. A name compared
// with every declared name used to grow with its length times the names'
// (a 10 MiB type took 58 s and printed a 21 MB line). Printed, never
// asserted.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "engine/engine.h"
#include "engine/scene_loader.h"
#include "platform/declare.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

}  // namespace

int main() {
    auto store = std::filesystem::temp_directory_path() / "knack-name-suggestion-bench";
    std::filesystem::remove_all(store);
    std::unique_ptr<knack::Engine> started = bench::StartHeadless("Menu", store.string());
    knack::Engine& engine = *started;
    knack::SceneLoader loader(knack::DefaultScenesDir());
    const std::vector<std::string> names = knack::Registry::Instance().Names();
    std::printf("%zu declared component names\n", names.size());
    std::printf("%12s %10s %14s %14s %14s\n", "name bytes", "compared", "suggest ms", "scene load ms", "message bytes");
    for (size_t length : {size_t{5}, size_t{12}, size_t{200}, size_t{4000}, size_t{16000}, size_t{1} << 20,
                          size_t{10} << 20}) {
        // A near miss of a real name when short ("Labl"), else letters no name holds.
        std::string type = length == 5 ? "Lable" : std::string(length, 'q');
        size_t compared = 0;
        auto t0 = Clock::now();
        std::string best = knack::NearestName(type, names, 4, &compared);
        auto t1 = Clock::now();
        std::string text = R"({"objects": [{"id": "a", "components": [{"type": ")" + type + R"("}]}]})";
        auto t2 = Clock::now();
        knack::Result<knack::BuiltScene> built = loader.BuildFromText(text, "bench.json", engine.world());
        auto t3 = Clock::now();
        std::printf("%12zu %10zu %14.3f %14.3f %14zu\n", length, compared, Ms(t0, t1), Ms(t2, t3),
                    built.message().size());
    }
    std::error_code ignored;
    std::filesystem::remove_all(store, ignored);
    return 0;
}
