# The browser build's third-party libraries, made from what scripts/web-deps.sh prepared:
# the same target names as the desktop build finds on the system, so the rest of the build
# does not know which one it is.
set(SKY_WEB_DEPS "${CMAKE_SOURCE_DIR}/build/web-deps" CACHE PATH "folder prepared by scripts/web-deps.sh")
if(NOT EXISTS "${SKY_WEB_DEPS}/.ready")
  message(FATAL_ERROR "web build: ${SKY_WEB_DEPS} is not prepared; run scripts/web-deps.sh first (make web does)")
endif()

set(_inc "${SKY_WEB_DEPS}/include")

# Worker threads (the asynchronous calls) share the wasm memory: everything is built for it.
add_compile_options(-pthread)
add_link_options(-pthread)
# What the browser toolchain warns about that is no fault here:
# - this emscripten's libc++ has only <experimental/coroutine> (src/platform/routine/Coroutine.h
#   takes the standard header where there is one), so there is nothing to move to yet;
# - EM_ASM's $0 (sky_warnings in CMakeLists.txt, after the -Wpedantic that turns it on);
# - memory growth with threads makes JavaScript's views of the heap slower, and the page's
#   JavaScript reads it only for a few short calls a frame (trace lines, status, storage);
#   without growth the heap would have to be reserved whole up front.
add_compile_options(-Wno-deprecated-experimental-coroutine)
add_link_options(-Wno-pthreads-mem-growth)

add_library(glm::glm INTERFACE IMPORTED)
target_include_directories(glm::glm SYSTEM INTERFACE ${_inc})
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${_inc})
add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${_inc})
# spdlog over the external fmt, both header-only here.
add_library(spdlog::spdlog INTERFACE IMPORTED)
target_include_directories(spdlog::spdlog SYSTEM INTERFACE ${_inc})
target_compile_definitions(spdlog::spdlog INTERFACE SPDLOG_FMT_EXTERNAL FMT_HEADER_ONLY)

# stb: the system's shared library holds the implementations on the desktop; here one source
# of ours compiles them.
add_library(sky_stb_web STATIC "${CMAKE_SOURCE_DIR}/cmake/web/StbImplementation.c")
target_include_directories(sky_stb_web SYSTEM PUBLIC ${_inc})
target_compile_options(sky_stb_web PRIVATE -w)
add_library(PkgConfig::STB ALIAS sky_stb_web)

# SQLite: one thread, no extensions to load.
add_library(sky_sqlite_web STATIC "${SKY_WEB_DEPS}/src/sqlite/sqlite3.c")
target_include_directories(sky_sqlite_web SYSTEM PUBLIC "${SKY_WEB_DEPS}/src/sqlite")
target_compile_definitions(sky_sqlite_web PRIVATE SQLITE_THREADSAFE=0 SQLITE_OMIT_LOAD_EXTENSION)
target_compile_options(sky_sqlite_web PRIVATE -w)
add_library(SQLite::SQLite3 ALIAS sky_sqlite_web)

# Bullet: the three libraries the physics layer uses, each through its own single-source build.
add_library(sky_bullet_web STATIC
  "${SKY_WEB_DEPS}/src/bullet/src/btLinearMathAll.cpp"
  "${SKY_WEB_DEPS}/src/bullet/src/btBulletCollisionAll.cpp"
  "${SKY_WEB_DEPS}/src/bullet/src/btBulletDynamicsAll.cpp")
target_include_directories(sky_bullet_web SYSTEM PUBLIC "${SKY_WEB_DEPS}/src/bullet/src")
target_compile_options(sky_bullet_web PRIVATE -w)
set(BULLET_INCLUDE_DIRS "${SKY_WEB_DEPS}/src/bullet/src")
set(BULLET_LIBRARIES sky_bullet_web)
