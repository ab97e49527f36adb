# The web build's libraries and page. Included from the top CMakeLists.txt
# when the toolchain is Emscripten's (scripts/web.sh configures it, with the
# prefix that scripts/web_deps.sh built as a find root).

find_package(SDL2 REQUIRED CONFIG)
find_package(SDL2_ttf REQUIRED CONFIG)
find_package(box2d REQUIRED CONFIG)
find_package(PNG REQUIRED)
find_package(ZLIB REQUIRED)
# Header-only, from Debian's own package. Its folder is linked into the build
# tree: /usr/include itself must not come before Emscripten's C library.
find_path(KNACK_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH REQUIRED)
set(KNACK_WEB_JSON_ROOT ${CMAKE_BINARY_DIR}/include_roots/json)
file(MAKE_DIRECTORY ${KNACK_WEB_JSON_ROOT})
file(CREATE_LINK ${KNACK_JSON_INCLUDE}/nlohmann ${KNACK_WEB_JSON_ROOT}/nlohmann SYMBOLIC)
add_library(knack_web_json INTERFACE)
target_include_directories(knack_web_json SYSTEM INTERFACE ${KNACK_WEB_JSON_ROOT})
add_library(nlohmann_json::nlohmann_json ALIAS knack_web_json)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(KNACK_WEB_LIBRARIES SDL2::SDL2-static SDL2_ttf::SDL2_ttf-static box2d::box2d PNG::PNG ZLIB::ZLIB)

# The scene loader reports bad files by catching the JSON parser's
# exceptions, and a component that throws ends only its own routine. They
# are WebAssembly's own exceptions: JavaScript-made ones would send every
# call that may throw through a JavaScript trampoline (slower, and a larger
# page). Every browser with WebGL 2 and WebAssembly streaming of the last
# years has them (Chrome 95, Firefox 100, Safari 15.2).
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions)
# SDL2_ttf is built without HarfBuzz (scripts/web_deps.sh).
add_compile_definitions(KNACK_TEXT_WITHOUT_SHAPING=1)
# The optimisation of the game's code, compile and link. -O2: measured at
# 4x CPU (bench/web_page_bench.mjs, docs/web.md "Measurements"), -Oz's wasm
# is 39 kB smaller on the wire (0.2 s on Slow 4G) but its frames take about
# half as long again (the menu 4.2 ms against 2.6 ms).
set(KNACK_WEB_OPT "-O2" CACHE STRING "The web build's optimisation flag (-O2, -O3, -Os, -Oz)")
string(REPLACE "-O3" "${KNACK_WEB_OPT}" CMAKE_CXX_FLAGS_RELEASE "${CMAKE_CXX_FLAGS_RELEASE}")
string(REPLACE "-O3" "${KNACK_WEB_OPT}" CMAKE_C_FLAGS_RELEASE "${CMAKE_C_FLAGS_RELEASE}")
# What runs only while a scene or a file is read (the scene files, prefabs,
# options, replays, the store and the SDK's settings), never in a frame, is
# optimised for size.
set(KNACK_WEB_COLD_SOURCES
  src/engine/scene_loader.cpp src/engine/scene_file.cpp src/engine/prefab_expander.cpp
  src/engine/parsed_files.cpp src/engine/options.cpp src/engine/output_file.cpp src/engine/text_file.cpp
  src/engine/registry.cpp src/engine/replay.cpp src/engine/recorder.cpp src/engine/store.cpp
  src/engine/store_web.cpp src/sdk/sdk_config.cpp)
list(TRANSFORM KNACK_WEB_COLD_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/)
set_source_files_properties(${KNACK_WEB_COLD_SOURCES} PROPERTIES COMPILE_OPTIONS -Oz)

# The fonts the page ships: only the glyphs the game shows, and only what the
# page's FreeType and SDL2_ttf read (--web: no hinting instructions, layout
# tables or glyph names; no oblique styles unless a text asks for them).
set(KNACK_WEB_FONTS ${CMAKE_BINARY_DIR}/fonts)
set(KNACK_WEB_FONT_SCRIPT ${CMAKE_SOURCE_DIR}/scripts/web_fonts.py CACHE FILEPATH "The tool that subsets the fonts")
file(GLOB_RECURSE KNACK_WEB_TEXT_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/scenes/*.json
     ${CMAKE_SOURCE_DIR}/src/*.cpp ${CMAKE_SOURCE_DIR}/src/*.h)
add_custom_command(
  OUTPUT ${KNACK_WEB_FONTS}/.done
  COMMAND /usr/bin/python3 ${KNACK_WEB_FONT_SCRIPT} --web --out ${KNACK_WEB_FONTS}
          ${CMAKE_SOURCE_DIR}/scenes ${CMAKE_SOURCE_DIR}/src
  COMMAND ${CMAKE_COMMAND} -E touch ${KNACK_WEB_FONTS}/.done
  DEPENDS ${KNACK_WEB_FONT_SCRIPT} ${KNACK_WEB_TEXT_SOURCES}
  COMMENT "Subsetting the fonts for the page"
  VERBATIM)
add_custom_target(knack_web_fonts DEPENDS ${KNACK_WEB_FONTS}/.done)

function(knack_web_page target)
  # game.js, game.wasm and game.data (the scenes and fonts), beside the
  # page itself.
  set_target_properties(${target} PROPERTIES OUTPUT_NAME game SUFFIX ".js")
  add_dependencies(${target} knack_web_fonts)
  file(GLOB_RECURSE scene_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/scenes/*)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
               ${CMAKE_SOURCE_DIR}/web/page.js ${CMAKE_SOURCE_DIR}/web/page_sizes.py ${scene_files} ${KNACK_WEB_FONTS}/.done)
  target_link_options(${target} PRIVATE
    -sENVIRONMENT=web
    -sALLOW_MEMORY_GROWTH=1
    -sINITIAL_MEMORY=33554432
    -sFORCE_FILESYSTEM=1
    -lidbfs.js
    -sEXPORTED_RUNTIME_METHODS=ccall,UTF8ToString
    -sEXPORTED_FUNCTIONS=_main
    # SDL2 calls these from its JavaScript (as with Emscripten's own SDL2).
    -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_SOURCE_DIR}/web/library_funcs.json
    "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/web/page.js"
    "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/scenes@/game/scenes"
    "SHELL:--preload-file ${KNACK_WEB_FONTS}/dejavu@/usr/share/fonts/truetype/dejavu"
    "SHELL:--preload-file ${KNACK_WEB_FONTS}/noto@/usr/share/fonts/truetype/noto")
  # The loading screen weighs the files by their sizes (web/page_sizes.py).
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/web/page_sizes.py
            $<TARGET_FILE_DIR:${target}>/game.js $<TARGET_FILE_DIR:${target}>/game.wasm
            $<TARGET_FILE_DIR:${target}>/game.data
    VERBATIM)
  # The page, its manifest and icons (web/icons, drawn by scripts/web_icons.sh).
  configure_file(${CMAKE_SOURCE_DIR}/web/index.html ${CMAKE_BINARY_DIR}/index.html COPYONLY)
  configure_file(${CMAKE_SOURCE_DIR}/web/manifest.webmanifest ${CMAKE_BINARY_DIR}/manifest.webmanifest COPYONLY)
  file(GLOB icons CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/icons/*.png)
  foreach(icon ${icons})
    get_filename_component(name ${icon} NAME)
    configure_file(${icon} ${CMAKE_BINARY_DIR}/${name} COPYONLY)
  endforeach()
endfunction()
