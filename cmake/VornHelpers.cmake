# Shared build settings and the helpers every folder uses to declare its targets.

# Floating point enters only at named conversions; no contraction into fused multiply-add
# and no excess precision may change a result on any target.
add_compile_options(-ffp-contract=off)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86|i686|i386|AMD64")
  add_compile_options(-msse2 -mfpmath=sse)
endif()

if(VORN_SANITIZE)
  # Line tables only: sanitizer reports still name file and line, and the test binaries,
  # each linking the whole schema library, stay a fraction of their full-debug size.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g1)
  # The instrumented test binaries are large (each links the libraries it uses whole): packed
  # relative relocations and compressed line tables shrink each by about 40 %, and the whole tree
  # has to fit beside the others on a CI machine's disk. Reports still name file and line.
  add_link_options(-fsanitize=address,undefined -Wl,-z,pack-relative-relocs -Wl,--compress-debug-sections=zlib)
  # Each instrumented link of a shell test program takes up to 2 GB; at one link per core the
  # machine ran out of memory and the kernel killed the linker. Compiles still use every core.
  cmake_host_system_information(RESULT vorn_memory_mb QUERY TOTAL_PHYSICAL_MEMORY)
  math(EXPR vorn_link_jobs "${vorn_memory_mb} / 4096")
  if(vorn_link_jobs LESS 1)
    set(vorn_link_jobs 1)
  endif()
  set_property(GLOBAL APPEND PROPERTY JOB_POOLS vorn_link=${vorn_link_jobs})
  set(CMAKE_JOB_POOL_LINK vorn_link)
endif()

# Fuzz builds check every library for memory errors and undefined behaviour; vorn_fuzz adds
# coverage instrumentation to the libraries a target names (fuzz/CMakeLists.txt).
if(VORN_FUZZ)
  # (clang 14 cannot emit the function-type check of coroutine bodies next to coverage
  # counters: "Cannot represent a difference across sections"; that one check is left out.)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=function -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(VORN_DEVELOPMENT_BUILD)
  add_compile_definitions(VORN_DEVELOPMENT_BUILD=1)
endif()

# Warnings for the project's own code (generated and third-party code builds without them).
set(VORN_WARNINGS -Wall -Wextra -Wshadow -Wno-unused-parameter)
# g++ 12 reports -Wrestrict inside libstdc++'s own inlined string code (`"text" + string`,
# string::insert, string::assign) at -O2: a known false positive of that release, not a fault of
# the caller, so it is silenced there and only there.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND VORN_WARNINGS -Wno-restrict)
endif()

function(vorn_warnings target)
  target_compile_options(${target} PRIVATE ${VORN_WARNINGS})
endfunction()

# vorn_own_unit(<source>...): sources of the current folder that a unity build compiles alone,
# because a file-local name of theirs (a helper, a constant, a using-directive) is one that a
# neighbour in the same target defines or uses too; the compiler names it when such a file is put
# back into a batch. A file-local helper wanted by several files belongs in a shared header.
function(vorn_own_unit)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# vorn_library(<name> ALIAS <Ns::Name> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# One library per folder; its headers are included relative to the repository root.
function(vorn_library name)
  cmake_parse_arguments(ARG "INTERFACE" "ALIAS" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  if(ARG_INTERFACE OR NOT ARG_SOURCES)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_PUBLIC_LIBS})
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
    vorn_warnings(${name})
  endif()
  if(ARG_ALIAS)
    add_library(${ARG_ALIAS} ALIAS ${name})
  endif()
endfunction()

# vorn_test(<name> SOURCES ... LIBS ... [TIMEOUT seconds] [GL])
# One GoogleTest executable, registered with CTest test by test. A test is bounded by its own
# work (a game by its ticks and frames), never by the clock: TIMEOUT only catches a hang, so it
# sits far above the test's time on a machine loaded to twice its cores (600 seconds unless
# given; whole games played by the program take 1800). GL marks a test that draws through Mesa's
# driver: under the sanitizers, the leaks that driver keeps for the process are suppressed for
# it (tools/lsan-mesa.supp names only Mesa's libraries).
function(vorn_test name)
  cmake_parse_arguments(ARG "GL" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  # A program that names its own time-out runs long tests (whole games, drawn frames): CTest
  # starts those first, so the suite's end does not wait on a long test started last.
  set(cost 1)
  if(ARG_TIMEOUT)
    set(cost ${ARG_TIMEOUT})
  else()
    set(ARG_TIMEOUT 600)
  endif()
  if(VORN_SANITIZE)
    # Instrumented code runs several times slower.
    math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 3")
  endif()
  set(properties TIMEOUT ${ARG_TIMEOUT} COST ${cost})
  if(ARG_GL AND (VORN_SANITIZE OR VORN_FUZZ))
    list(APPEND properties ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tools/lsan-mesa.supp")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock vorn_test_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  vorn_warnings(${name})
  if(VORN_TEST_SLICES)
    # tools/test-slices.sh builds and runs the programs a few at a time: each program's tests
    # carry its name as their label, and the default build leaves the programs out.
    list(APPEND properties LABELS ${name})
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    set_property(GLOBAL APPEND PROPERTY VORN_TEST_PROGRAMS ${name})
  endif()
  include(GoogleTest)
  # Listing the tests runs the program once after its link, also on a loaded machine.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 300 PROPERTIES ${properties})
  # The measured long tests (tests/test-costs.txt) start first: CTest reads this after the
  # program's list of tests.
  set(costs ${CMAKE_CURRENT_BINARY_DIR}/${name}_costs.cmake)
  file(WRITE ${costs} "set(vorn_cost_tests \"\${${name}_TESTS}\")\nset(vorn_cost_base ${cost})\n"
                      "set(vorn_cost_table \"${PROJECT_SOURCE_DIR}/tests/test-costs.txt\")\n"
                      "include(\"${PROJECT_SOURCE_DIR}/cmake/TestCosts.cmake\")\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${costs})
endfunction()

# Writes <build>/test-programs.txt, one "<target> <file>" line per test program, for
# tools/test-slices.sh. Called once, after every folder has declared its tests.
function(vorn_write_test_programs)
  get_property(programs GLOBAL PROPERTY VORN_TEST_PROGRAMS)
  set(lines "")
  foreach(program IN LISTS programs)
    string(APPEND lines "${program} $<TARGET_FILE:${program}>\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/test-programs.txt CONTENT "${lines}")
endfunction()

# vorn_bench(<name> SOURCES ... LIBS ...): a Google Benchmark program, built but never run as a test.
function(vorn_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  vorn_warnings(${name})
endfunction()
