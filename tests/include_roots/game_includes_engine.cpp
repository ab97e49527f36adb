// Compiled with the game's include root by the IncludeRoots test, which
// passes only when the compiler cannot find the engine header: game code
// sees platform/ and game/ alone.
#include "platform/scene.h"
#include "engine/engine.h"
