# The browser build of the game: index.html with the wasm, its JavaScript and the packed data
# beside it, in the folder above the build tree (build/web, which make serve-web serves). Included from src/CMakeLists.txt when EMSCRIPTEN is set.
set(SKY_WEB_SITE_DIR "${CMAKE_BINARY_DIR}/.." CACHE PATH "where the page and its files go")
add_executable(skychain_web app/WebMain.cpp)
target_link_libraries(skychain_web PRIVATE sky_app)
set_target_properties(skychain_web PROPERTIES OUTPUT_NAME index SUFFIX ".html"
  RUNTIME_OUTPUT_DIRECTORY ${SKY_WEB_SITE_DIR})
set(_font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)
target_link_options(skychain_web PRIVATE
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB
  -sPTHREAD_POOL_SIZE=4
  -sFETCH=1 -lidbfs.js
  -sEXPORTED_RUNTIME_METHODS=ccall,UTF8ToString
  -sMINIFY_HTML=0
  "SHELL:--shell-file ${CMAKE_SOURCE_DIR}/web/shell.html"
  "SHELL:--preload-file ${SKY_DATA_DIR}@/data"
  "SHELL:--preload-file ${_font}@${_font}")
set_property(TARGET skychain_web APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/web/shell.html)
# The game's own pages (terms of use, privacy policy) are served beside index.html: the game opens
# them in a new tab by their name in the data dir ("legal/terms.html").
file(GLOB _legal_pages CONFIGURE_DEPENDS ${SKY_DATA_DIR}/legal/*.html)
set(_legal_copies "")
foreach(_page ${_legal_pages})
  get_filename_component(_name ${_page} NAME)
  add_custom_command(OUTPUT ${SKY_WEB_SITE_DIR}/legal/${_name}
    COMMAND ${CMAKE_COMMAND} -E copy ${_page} ${SKY_WEB_SITE_DIR}/legal/${_name}
    DEPENDS ${_page} VERBATIM)
  list(APPEND _legal_copies ${SKY_WEB_SITE_DIR}/legal/${_name})
endforeach()
add_custom_target(skychain_web_legal DEPENDS ${_legal_copies})
add_dependencies(skychain_web skychain_web_legal)

# clang 14's coroutine splitting miscompiles (or crashes on) some routines above -O1 for wasm:
# a resumed routine's trace call jumped through a bad table index, and a small routine with
# trace calls in its loop crashes the compiler. Sources with routines are built at -O1, where
# both work (the browser test plays a whole level through them).
foreach(_target ${SKY_LIBRARIES})
  get_target_property(_sources ${_target} SOURCES)
  foreach(_src ${_sources})
    file(STRINGS "${_src}" _coro REGEX "co_await|co_return|co_yield" LIMIT_COUNT 1)
    if(_coro)
      set_source_files_properties("${_src}" TARGET_DIRECTORY ${_target} PROPERTIES COMPILE_OPTIONS -O1)
    endif()
  endforeach()
endforeach()

# The chain workload compiled to wasm, for node (bench/chain_workload.cpp unchanged): its figure
# beside the desktop build's is the cost of the browser. Not part of make web:
#   cmake --build build/web/cmake --target chain_workload_wasm
#   node --no-experimental-fetch build/web/cmake/chain_workload_wasm.js   (node 20's fetch cannot read a file)
add_executable(chain_workload_wasm EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/chain_workload.cpp)
target_link_libraries(chain_workload_wasm PRIVATE sky_platform)
set_target_properties(chain_workload_wasm PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_link_options(chain_workload_wasm PRIVATE -sENVIRONMENT=node,worker -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=64MB)

# The coin counter's formatter under the browser toolchain, against the native tests' table;
# make web-test builds and runs it with node.
add_executable(amount_formatter_check_wasm EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/tests/wasm/AmountFormatterCheck.cpp)
target_include_directories(amount_formatter_check_wasm PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(amount_formatter_check_wasm PRIVATE sky_game)
set_target_properties(amount_formatter_check_wasm PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_link_options(amount_formatter_check_wasm PRIVATE -sENVIRONMENT=node -sEXIT_RUNTIME=1)

# The stage editor's engine: the same libraries with the editor's entry, for editor.html, which
# loads editor-engine.js (scripts/web-site.mjs puts the page and its scripts beside it).
add_executable(skychain_editor_web app/EditorWebMain.cpp)
target_link_libraries(skychain_editor_web PRIVATE sky_app nlohmann_json::nlohmann_json)
set_target_properties(skychain_editor_web PROPERTIES OUTPUT_NAME editor-engine SUFFIX ".js"
  RUNTIME_OUTPUT_DIRECTORY ${SKY_WEB_SITE_DIR})
target_link_options(skychain_editor_web PRIVATE
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB
  -sPTHREAD_POOL_SIZE=4
  -sFETCH=1
  -sEXPORTED_RUNTIME_METHODS=ccall,cwrap,UTF8ToString
  "SHELL:--preload-file ${SKY_DATA_DIR}@/data"
  "SHELL:--preload-file ${_font}@${_font}")
