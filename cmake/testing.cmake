# byteowl_gtest(NAME SOURCES ... LIBS ... [ARGS ...]): one GoogleTest executable registered as
# one ctest test, run with ARGS. On the Windows build ctest runs it under Wine through the
# cross-compiling emulator.
function(byteowl_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;ARGS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  byteowl_warnings(${name})
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no ${T_ARGS})
endfunction()
