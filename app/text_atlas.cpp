// Build step: renders the texts and emoji of the menu's first frames ahead of
// time into one file (text_atlas.bin beside the game), so that the game's
// first frame opens no font and rasterises nothing. The menu is shown
// headless, drawn as a screenshot run draws it, to a first-time player, a
// returning one and one the rate panel greets; every picture its text cache
// rasterises is kept. The file names the font files it was made with: the
// game leaves it unused once any of them changes.
//
//   knack_text_atlas OUTPUT
//
// Without fonts it writes no file (the game then renders as it always did)
// and ends without an error, so a build on a machine without them goes on.
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/text.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    const std::string output = argv[1];
    const std::vector<knack::FontFileStamp> fonts = knack::TextCache::FontFiles();
    if (fonts.empty() || fonts.front().size == 0) {
        std::fprintf(stderr, "text atlas: no letter font in %s; none written\n", knack::TextCache::FontDir().c_str());
        std::error_code ignored;
        std::filesystem::remove(output, ignored);
        return 0;
    }
    // Never the file being made: the menu's pictures are rasterised here.
    knack::TextCache::SetPreparedFile("");
    std::vector<knack::PreparedPicture> pictures;
    knack::TextCache::CollectRendered(&pictures);

    const std::filesystem::path stores =
        std::filesystem::temp_directory_path() / ("knack-text-atlas-" + std::to_string(::getpid()));
    // A first start, a returning player (progress saved: "Continue"), and one
    // whose start count has reached the rate panel.
    const std::vector<std::vector<std::pair<std::string, int>>> players = {
        {}, {{"level", 5}, {"gameOpenCounter", 1}}, {{"level", 5}, {"gameOpenCounter", 7}}};
    int made = 0;
    for (const auto& sets : players) {
        knack::Options o;
        o.headless = true;
        o.storeDir = (stores / std::to_string(made++)).string();
        o.sets = sets;
        knack::Engine engine(o);
        engine.log().SetEcho(false);
        engine.SetBackend(knack::MakeHeadlessBackend(o.dt, true));
        if (knack::Status st = engine.Start(); !st) {
            std::fprintf(stderr, "text atlas: the menu did not start: %s\n", st.message().c_str());
            return 1;
        }
        for (int i = 0; i < 3; ++i) engine.Frame();
    }
    knack::TextCache::CollectRendered(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(stores, ignored);

    // One picture a key (every player sees the title).
    std::vector<knack::PreparedPicture> kept;
    std::set<std::pair<bool, std::string>> seen;
    for (knack::PreparedPicture& p : pictures) {
        if (seen.insert({p.emoji, p.key}).second) kept.push_back(std::move(p));
    }
    if (!knack::WritePreparedPictures(output, fonts, kept)) {
        std::fprintf(stderr, "text atlas: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}
