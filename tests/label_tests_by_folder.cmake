# Run by ctest after the GoogleTest cases are discovered: gives each case the label of the tests/
# folder its source file is in, from the program's JSON listing (which names every case's file).
# It labels only; which cases exist is still the discovery's business.
execute_process(COMMAND "${marplune_test_program}" --gtest_list_tests "--gtest_output=json:${marplune_test_listing}"
  OUTPUT_QUIET RESULT_VARIABLE listed TIMEOUT 120)
if(NOT listed EQUAL 0)
  message(WARNING "labels: listing ${marplune_test_program} failed (${listed}); tests run unlabelled")
  return()
endif()
file(READ "${marplune_test_listing}" json)
string(JSON suite_count LENGTH "${json}" testsuites)
math(EXPR last_suite "${suite_count} - 1")
foreach(suite_index RANGE ${last_suite})
  string(JSON suite GET "${json}" testsuites ${suite_index})
  string(JSON suite_name GET "${suite}" name)
  string(JSON case_count LENGTH "${suite}" testsuite)
  math(EXPR last_case "${case_count} - 1")
  foreach(case_index RANGE ${last_case})
    string(JSON case_name GET "${suite}" testsuite ${case_index} name)
    string(JSON file GET "${suite}" testsuite ${case_index} file)
    # The path may be absolute or relative to the build folder (a compiler cache can rewrite it).
    if(file MATCHES "tests/([^/]+)/")
      set_tests_properties("${suite_name}.${case_name}" PROPERTIES LABELS "${CMAKE_MATCH_1}")
    endif()
  endforeach()
endforeach()
