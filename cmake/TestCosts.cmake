# Included by CTest once a test program's tests are listed (vorn_test writes the include that
# sets vorn_cost_tests, the program's tests, and vorn_cost_base, the program's cost): each test
# that tests/test-costs.txt lists gets its program's cost plus its seconds there, so the long
# tests of a program start before its short ones and the longest first.
# A value-parameterised test's name ends in its parameter ("  # GetParam() = ..."), which the
# table leaves out.
set(vorn_cost_names "")
foreach(vorn_cost_test IN LISTS vorn_cost_tests)
  string(REGEX REPLACE "  # GetParam\\(\\) = .*$" "" vorn_cost_name "${vorn_cost_test}")
  list(APPEND vorn_cost_names "${vorn_cost_name}")
endforeach()
file(STRINGS "${vorn_cost_table}" vorn_cost_lines REGEX "^[0-9]+ ")
foreach(vorn_cost_line IN LISTS vorn_cost_lines)
  if(vorn_cost_line MATCHES "^([0-9]+) (.+)$")
    set(vorn_cost_seconds ${CMAKE_MATCH_1})
    list(FIND vorn_cost_names "${CMAKE_MATCH_2}" vorn_cost_at)
    if(vorn_cost_at GREATER -1)
      list(GET vorn_cost_tests ${vorn_cost_at} vorn_cost_test)
      math(EXPR vorn_cost "${vorn_cost_base} + ${vorn_cost_seconds}")
      set_tests_properties("${vorn_cost_test}" PROPERTIES COST ${vorn_cost})
    endif()
  endif()
endforeach()
