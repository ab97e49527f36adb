# Fails when a file under GAME_DIR includes a header by a path with "..",
# which would reach the engine's headers around the game's include root.
file(GLOB_RECURSE files "${GAME_DIR}/*.h" "${GAME_DIR}/*.cpp")
set(bad "")
foreach(f ${files})
  file(STRINGS "${f}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\.")
  foreach(l ${lines})
    list(APPEND bad "${f}: ${l}")
  endforeach()
endforeach()
if(bad)
  list(JOIN bad "\n" text)
  message(FATAL_ERROR "game code includes by relative path (use \"platform/...\" or \"game/...\"):\n${text}")
endif()
