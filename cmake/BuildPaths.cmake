# Paths of the checkout and of the build in compile definitions, made relative.
#
# Test, benchmark and tool programs find their data through macros such as
# VORN_SAMPLE_LEVEL="<checkout>/levels/sample" or VORN_PROGRAM="$<TARGET_FILE:vorn>". A
# definition that names the checkout's folder makes every compile of the unit differ between two
# checkouts, and the compiler cache then serves none of them to the other. Once every target is
# declared, vorn_relocate_path_definitions() rewrites each such definition to a path relative to
# the checkout (VORN_SOURCE_PATH("levels/sample")) or to the build (VORN_BINARY_PATH(...)), which
# cmake/BuildPaths.h, included ahead of the target's units, completes at run time from the one
# small unit that holds the two folders. A macro's value is then a `const char*` instead of a
# string literal: it cannot be joined to a literal by the preprocessor.
#
# __FILE__ (the test framework's failure messages) names sources relative to the checkout for
# the same reason.
include_guard(GLOBAL)

include(CheckCXXCompilerFlag)
check_cxx_compiler_flag("-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=" VORN_MACRO_PREFIX_MAP)
if(VORN_MACRO_PREFIX_MAP)
  add_compile_options("-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=")
endif()

add_library(vorn_build_paths STATIC ${PROJECT_SOURCE_DIR}/cmake/BuildPaths.cpp)
set_target_properties(vorn_build_paths PROPERTIES UNITY_BUILD OFF)
target_include_directories(vorn_build_paths PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_definitions(vorn_build_paths PRIVATE VORN_BUILD_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                                    VORN_BUILD_BINARY_DIR="${PROJECT_BINARY_DIR}")

# vorn_relocated_definition(<definition> <out-var>): the definition with its path made relative,
# or empty when it names no file of the checkout or the build.
function(vorn_relocated_definition definition out)
  set(${out} "" PARENT_SCOPE)
  if(NOT definition MATCHES "^([A-Za-z_][A-Za-z0-9_]*)=\"(.*)\"$")
    return()
  endif()
  set(name ${CMAKE_MATCH_1})
  set(value ${CMAKE_MATCH_2})
  # A program of this build: its file relative to the build's folder.
  if(value MATCHES "^\\$<TARGET_FILE:([^>]+)>$")
    if(TARGET ${CMAKE_MATCH_1})
      get_target_property(imported ${CMAKE_MATCH_1} IMPORTED)
      if(NOT imported)
        set(${out} "${name}=VORN_BINARY_PATH(\"$<PATH:RELATIVE_PATH,${value},${PROJECT_BINARY_DIR}>\")" PARENT_SCOPE)
      endif()
    endif()
    return()
  endif()
  # The build's folder may lie inside the checkout's: it is tried first.
  foreach(kind BINARY SOURCE)
    set(folder ${PROJECT_${kind}_DIR})
    if(value STREQUAL folder)
      set(${out} "${name}=VORN_${kind}_PATH(\"\")" PARENT_SCOPE)
      return()
    endif()
    string(LENGTH "${folder}/" length)
    string(SUBSTRING "${value}" 0 ${length} head)
    if(head STREQUAL "${folder}/")
      string(SUBSTRING "${value}" ${length} -1 relative)
      set(${out} "${name}=VORN_${kind}_PATH(\"${relative}\")" PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

# Rewrites the definitions of every target declared so far (call it once, at the end of the
# top-level list file).
function(vorn_relocate_path_definitions)
  set(folders ${PROJECT_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      if(target STREQUAL "vorn_build_paths")
        continue()
      endif()
      get_target_property(type ${target} TYPE)
      set(properties INTERFACE_COMPILE_DEFINITIONS)
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        list(APPEND properties COMPILE_DEFINITIONS)
      endif()
      foreach(property IN LISTS properties)
        get_target_property(definitions ${target} ${property})
        if(NOT definitions)
          continue()
        endif()
        set(changed FALSE)
        set(result "")
        foreach(definition IN LISTS definitions)
          vorn_relocated_definition("${definition}" relocated)
          if(relocated)
            list(APPEND result "${relocated}")
            set(changed TRUE)
          else()
            list(APPEND result "${definition}")
          endif()
        endforeach()
        if(NOT changed)
          continue()
        endif()
        set_property(TARGET ${target} PROPERTY ${property} "${result}")
        if(property STREQUAL "COMPILE_DEFINITIONS")
          set_property(TARGET ${target} APPEND PROPERTY COMPILE_OPTIONS "SHELL:-include ${PROJECT_SOURCE_DIR}/cmake/BuildPaths.h")
          set_property(TARGET ${target} APPEND PROPERTY LINK_LIBRARIES vorn_build_paths)
          if(type MATCHES "^(STATIC|OBJECT)_LIBRARY$")
            # What links the library links its private dependency too.
            set_property(TARGET ${target} APPEND PROPERTY INTERFACE_LINK_LIBRARIES "$<LINK_ONLY:vorn_build_paths>")
          endif()
        else()
          set_property(TARGET ${target} APPEND PROPERTY INTERFACE_COMPILE_OPTIONS "SHELL:-include ${PROJECT_SOURCE_DIR}/cmake/BuildPaths.h")
          set_property(TARGET ${target} APPEND PROPERTY INTERFACE_LINK_LIBRARIES vorn_build_paths)
        endif()
      endforeach()
    endforeach()
  endwhile()
endfunction()
