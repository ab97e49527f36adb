// Saves a rising counter to the store in a folder, over and over, until it is
// killed. The store tests kill it at random moments and check that the file
// always holds one whole save.
//
// Usage: store_writer FOLDER
//
// Each save holds "counter" = i plus keys derived from i (see SetSave), so a
// file mixing two saves would not pass the test's consistency check. After
// each successful save it writes "saved i" on standard output, in a single
// write so a reader never sees half a line. A restart continues from the
// counter already in the store. Exits with status 1 when a save fails.
#include "platform/runtime.h"
#include "platform/store.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

namespace {

// Keep in step with ExpectWholeSave in tests/store_test.cpp.
void SetSave(knack::Store& store, int32_t i) {
    store.DeleteAll();
    store.Set("counter", i);
    store.Set("negated", -i);
    store.Set("scrambled", static_cast<int32_t>(static_cast<uint32_t>(i) * 2654435761u));
    store.Set("awkward = key\nwith a newline", i % 1000);
    if (i % 2 != 0) store.Set("odd", 1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    knack::Log log;
    log.SetEcho(false);
    log.SetListener([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    knack::Store store(argv[1], &log);

    for (int32_t i = store.Get("counter", 0) + 1;; ++i) {
        SetSave(store, i);
        if (!store.Save()) return 1;
        char line[32];
        int length = std::snprintf(line, sizeof line, "saved %d\n", static_cast<int>(i));
        if (::write(STDOUT_FILENO, line, static_cast<size_t>(length)) != length) return 1;
    }
}
