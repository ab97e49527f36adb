/*
 * Parses the command line, answers help itself, and leaves refusals and runs to the entry's
 * callbacks.
 */
#include "app/entry.h"

#include <cstdio>

#include "engine/text_file.h"

namespace knack::app {

int PrintRefusal(const Status& st, ExitCode code) {
    std::fprintf(stderr, "%s\n", Printable(st.message()).c_str());
    return ToInt(code);
}

int Main(int argc, char** argv, const Entry& entry) {
    Result<Options> options = ParseOptions(argc, argv);
    // Must stay ahead of every dereference below: a refused parse carries a status, not options.
    if (!options) return entry.refuse(options.status(), ExitCode::Refused);
    if (options->help) {
        std::fputs(UsageText().c_str(), stdout);
        return ToInt(ExitCode::Ok);
    }
    return entry.run(*options);
}

}  // namespace knack::app
