// Fuzzes the replay reader: any text is read as events or refused with a
// message that starts with the file's name and the line; every event read is
// written as a line again and that line reads back as the same kind of event
// on the same frame. A seed line read is written again and reads back as the
// same seed.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/replay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    knack::Replay replay;
    knack::Status st = replay.Parse(text, "fuzz.replay");
    if (!st) {
        if (st.message().rfind("fuzz.replay:", 0) != 0) std::abort();
        return 0;
    }
    if (auto seed = replay.Seed()) {
        knack::Replay again;
        if (!again.Parse(knack::Replay::FormatSeedLine(*seed) + "\n", "seed.replay") || again.Seed() != seed) std::abort();
    }
    for (const knack::ReplayEvent& e : replay.Events()) {
        knack::Result<knack::ReplayEvent> again = knack::Replay::ParseLine(knack::Replay::FormatLine(e));
        if (!again || again->type != e.type || again->frame != e.frame) std::abort();
    }
    return 0;
}
