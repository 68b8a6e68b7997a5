# The browser build (emscripten): included by the top-level CMakeLists when EMSCRIPTEN is set.
# Libraries come from the sysroot scripts/web/sysroot.sh builds (found through CMAKE_PREFIX_PATH
# and pkg-config); what emscripten provides itself (OpenAL over Web Audio, WebGL 2, fetch, the
# IndexedDB file system) is linked by flag. The page itself is put together in web/CMakeLists.txt.
set(RUNNER_BENCH OFF CACHE BOOL "" FORCE)

# Threads: every object is compiled for shared memory. The pool is created at start-up and must
# be larger than the most threads alive at once (the job workers, the platform's SDK thread,
# the tests' own threads): a thread asked for beyond the pool waits for the browser's event
# loop, which a waiting main thread never returns to.
add_compile_options(-pthread)
# The engine catches what a component throws (and bad JSON throws inside the loaders): C++
# exceptions on.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
# libc++ 13 has coroutines only as the TS (engine/core/coroutine.h); clang 14 warns at each use.
add_compile_options(-Wno-deprecated-experimental-coroutine)
# Memory starts at 128 MB and may grow to 1 GB (growing shared memory slows JavaScript's view of
# it a little; the game's work is in wasm).
add_link_options(-pthread -sPTHREAD_POOL_SIZE=16 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=134217728
                 -sMAXIMUM_MEMORY=1073741824 -Wno-pthreads-mem-growth)

# OpenAL is emscripten's own (Web Audio): a link flag, no library file for FindOpenAL to find.
if(NOT TARGET OpenAL::OpenAL)
  add_library(OpenAL::OpenAL INTERFACE IMPORTED)
  set_target_properties(OpenAL::OpenAL PROPERTIES INTERFACE_LINK_OPTIONS "-lopenal")
endif()
set(OPENAL_LIBRARY "-lopenal" CACHE STRING "" FORCE)
set(OPENAL_INCLUDE_DIR "${EMSCRIPTEN_SYSROOT}/include/AL" CACHE PATH "" FORCE)

# Tests run under Node with the real file system (content/ is read from the source tree).
set(RUNNER_WEB_TEST_LINK_OPTIONS -sNODERAWFS=1 -sEXIT_RUNTIME=1)
