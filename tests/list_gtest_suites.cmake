# Read by ctest with the tests (see gtest_suites.cmake): adds a case per suite of MF_GTEST_EXE. The
# list is kept in MF_GTEST_LIST and made again only when the binary or these scripts are newer.

# A case that fails and says why, in place of the suites.
function(mf_gtest_broken name why)
  add_test("${MF_GTEST_LABEL}.${name}" "${MF_GTEST_CMAKE}" -E echo "error: ${why}")
  set_tests_properties("${MF_GTEST_LABEL}.${name}" PROPERTIES LABELS "${MF_GTEST_LABEL}" FAIL_REGULAR_EXPRESSION "^error: ")
endfunction()

if(NOT EXISTS "${MF_GTEST_EXE}")
  mf_gtest_broken(NOT_BUILT "${MF_GTEST_EXE} is not built")
  return()
endif()

set(stale FALSE)
foreach(input "${MF_GTEST_EXE}" "${MF_GTEST_INCLUDE}" "${CMAKE_CURRENT_LIST_FILE}")
  if("${input}" IS_NEWER_THAN "${MF_GTEST_LIST}")
    set(stale TRUE)
  endif()
endforeach()

if(stale)
  # Private names until the list is whole: another ctest may be reading the tests at the same time.
  string(RANDOM LENGTH 8 tag)
  set(json "${MF_GTEST_LIST}.${tag}.json")
  execute_process(COMMAND "${MF_GTEST_EXE}" --gtest_list_tests "--gtest_output=json:${json}"
    WORKING_DIRECTORY "${MF_GTEST_WORKDIR}" TIMEOUT 60
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(listing "")
  if(EXISTS "${json}")
    file(READ "${json}" listing)
    file(REMOVE "${json}")
  endif()
  if(NOT rc EQUAL 0 OR listing STREQUAL "")
    string(SUBSTRING "${out}" 0 2000 out)
    mf_gtest_broken(LIST_TESTS "${MF_GTEST_EXE} --gtest_list_tests failed (${rc}):\n${out}")
    return()
  endif()
  string(JSON count LENGTH "${listing}" testsuites)
  if(count EQUAL 0)
    mf_gtest_broken(LIST_TESTS "${MF_GTEST_EXE} lists no tests")
    return()
  endif()

  set(text "")
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON suite GET "${listing}" testsuites ${i} name)
    string(JSON tests LENGTH "${listing}" testsuites ${i} testsuite)
    # A suite of disabled tests only runs nothing; it shows as disabled rather than failing.
    set(enabled 0)
    if(NOT suite MATCHES "^DISABLED_")
      math(EXPR last_test "${tests} - 1")
      foreach(t RANGE ${last_test})
        string(JSON test GET "${listing}" testsuites ${i} testsuite ${t} name)
        if(NOT test MATCHES "^DISABLED_")
          math(EXPR enabled "${enabled} + 1")
        endif()
      endforeach()
    endif()
    set(name "${MF_GTEST_LABEL}.${suite}")
    string(APPEND text
      "add_test([==[${name}]==] [==[${MF_GTEST_EXE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      # GoogleTest 1.12 passes a filter that matches nothing, so a suite that ran no test fails here.
      "set_tests_properties([==[${name}]==] PROPERTIES LABELS [==[${MF_GTEST_LABEL}]==]"
      " WORKING_DIRECTORY [==[${MF_GTEST_WORKDIR}]==]"
      " FAIL_REGULAR_EXPRESSION [==[Running 0 tests from 0 test suites]==]")
    if(enabled EQUAL 0)
      string(APPEND text " DISABLED TRUE")
    endif()
    string(APPEND text ")\n")
  endforeach()
  file(WRITE "${MF_GTEST_LIST}.${tag}" "${text}")
  file(RENAME "${MF_GTEST_LIST}.${tag}" "${MF_GTEST_LIST}")
endif()

include("${MF_GTEST_LIST}")
