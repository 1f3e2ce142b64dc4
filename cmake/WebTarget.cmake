# The browser build of the game: build/web/index.html with the wasm, its JavaScript and the
# packed data beside it. Included from src/CMakeLists.txt when EMSCRIPTEN is set.
add_executable(skychain_web app/WebMain.cpp)
target_link_libraries(skychain_web PRIVATE sky_game)
set_target_properties(skychain_web PROPERTIES OUTPUT_NAME index SUFFIX ".html"
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/site)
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
