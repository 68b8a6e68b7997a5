# runner_module(NAME SOURCES ... DEPS ...): a static library engine/<name> with its public include dir.
function(runner_library target)
  cmake_parse_arguments(A "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${target} STATIC ${A_SOURCES})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${A_PUBLIC_DEPS} PRIVATE ${A_PRIVATE_DEPS})
endfunction()

# runner_test(NAME SOURCES ... LIBS ...): one GoogleTest executable, discovered by ctest.
# Tests run from the source tree so content/ is found; RUNNER_CONTENT_DIR is also exported.
function(runner_test target)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${target} ${A_SOURCES})
  target_link_libraries(${target} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock runner_test_main)
  target_compile_definitions(${target} PRIVATE RUNNER_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  if(EMSCRIPTEN)
    target_link_options(${target} PRIVATE ${RUNNER_WEB_TEST_LINK_OPTIONS})
  endif()
  gtest_discover_tests(${target} WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${A_LABELS}")
endfunction()

function(runner_bench target)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${A_SOURCES})
  target_link_libraries(${target} PRIVATE ${A_LIBS} benchmark::benchmark)
  target_compile_definitions(${target} PRIVATE RUNNER_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endfunction()
