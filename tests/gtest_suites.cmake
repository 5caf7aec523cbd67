# One ctest case per GoogleTest suite of a test binary, named <label>.<Suite> ("unit.PrefsStore",
# "unit.Backends/PrefsOperations") and running --gtest_filter=<Suite>.*: a process per suite rather
# than per test, as the start of a sanitized binary costs far more than most tests.
#
# The suites are listed by the binary itself (--gtest_list_tests) when ctest reads the tests, not
# read from the sources at configure time: the binary's list is the truth, parameterised and typed
# instances included, with nothing to keep in step with GoogleTest's naming or our macros, and a
# rebuilt binary is listed again without a reconfigure.
function(mf_add_gtest_suites target label)
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  file(GENERATE OUTPUT "${script}" CONTENT
"set(MF_GTEST_EXE [==[$<TARGET_FILE:${target}>]==])
set(MF_GTEST_LABEL [==[${label}]==])
set(MF_GTEST_WORKDIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(MF_GTEST_LIST [==[${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake]==])
set(MF_GTEST_INCLUDE [==[${script}]==])
set(MF_GTEST_CMAKE [==[${CMAKE_COMMAND}]==])
include([==[${CMAKE_CURRENT_FUNCTION_LIST_DIR}/list_gtest_suites.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()
