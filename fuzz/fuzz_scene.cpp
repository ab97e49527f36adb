// Fuzzes the scene loader with the game's real components: any text is
// either refused with one line that names a file (the text's own or a
// prefab it places; no control characters), or built into a headless
// world that then runs a few frames (bodies made, physics stepped,
// components started). Prefabs come from the game's own scenes folder.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/engine.h"
#include "engine/scene_loader.h"
#include "engine/world_driver.h"

namespace {

/// A headless engine on the game's scenes, started in the end scene (it
/// does nothing on its own). Made again now and then, so that its in-memory
/// log does not grow for the whole run.
class Host {
public:
    knack::Engine& Get() {
        if (!engine_ || ++uses_ > 2000) {
            engine_.reset();
            uses_ = 0;
            static const std::string store = (std::filesystem::temp_directory_path() /
                                              ("fuzz_scene_store_" + std::to_string(::getpid()))).string();
            knack::Options o;
            o.headless = true;
            o.scene = "LAST";
            o.storeDir = store;
            engine_ = std::make_unique<knack::Engine>(o);
            engine_->log().SetEcho(false);
            if (!engine_->Start()) std::abort();
        }
        return *engine_;
    }

private:
    std::unique_ptr<knack::Engine> engine_;
    int uses_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Host host;
    static const knack::SceneLoader loader(knack::DefaultScenesDir());
    std::string text(reinterpret_cast<const char*>(data), size);
    knack::Engine& engine = host.Get();
    knack::Result<knack::BuiltScene> built = loader.BuildFromText(text, "scenes/fuzz.json", engine.world());
    if (!built.ok()) {
        // The file named may be a prefab the text places.
        bool oneLine = std::none_of(built.message().begin(), built.message().end(),
                                    [](char c) { return static_cast<unsigned char>(c) < 0x20; });
        if (built.message().rfind("scenes/", 0) != 0 || !oneLine) {
            std::abort();
        }
        return 0;
    }
    knack::WorldDriver drive(engine.world());
    drive.UnloadScene("fuzz");
    std::vector<knack::Object*> adopted;
    for (auto& o : built->objects) adopted.push_back(drive.Adopt(std::move(o)));
    drive.Announce(adopted);
    for (int i = 0; i < 3; ++i) engine.Frame();
    return 0;
}
