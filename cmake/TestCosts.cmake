# Included by CTest once a test program's tests are listed (vorn_test writes the include that
# sets vorn_cost_tests, the program's tests, and vorn_cost_base, the program's cost): each test
# that tests/test-costs.txt lists gets its program's cost plus its seconds there, so the long
# tests of a program start before its short ones and the longest first.
file(STRINGS "${vorn_cost_table}" vorn_cost_lines REGEX "^[0-9]+ ")
foreach(vorn_cost_line IN LISTS vorn_cost_lines)
  if(vorn_cost_line MATCHES "^([0-9]+) (.+)$")
    list(FIND vorn_cost_tests "${CMAKE_MATCH_2}" vorn_cost_at)
    if(vorn_cost_at GREATER -1)
      math(EXPR vorn_cost "${vorn_cost_base} + ${CMAKE_MATCH_1}")
      set_tests_properties("${CMAKE_MATCH_2}" PROPERTIES COST ${vorn_cost})
    endif()
  endif()
endforeach()
