# Writes the header that names the source revision a build is made from (the short commit id,
# empty outside a git checkout). Run at every build; the header changes only when the revision
# does, so only the file that reads it is rebuilt after a commit.
#   cmake -DSOURCE_DIR=<checkout> -DOUTPUT=<header> -P WriteRevision.cmake
set(revision "")
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse --short=8 HEAD
    WORKING_DIRECTORY "${SOURCE_DIR}" OUTPUT_VARIABLE revision OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0 OR NOT revision MATCHES "^[0-9a-f]+$")
    set(revision "")
  endif()
endif()
file(WRITE "${OUTPUT}.new" "// Written by the build: the source revision.\n#pragma once\n#define VORN_COMMIT_SHA \"${revision}\"\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
