# cmake -DOUTPUT=<header> -DSHADERS=<file;file...> -P EmbedShaders.cmake
# Writes a header with each shader's text as a string constant named after its file
# ("CameraLine.vert" becomes CameraLineVert).
set(text "#pragma once\n// Generated from the GLSL ES sources in platform/host/gles/shaders/ (checked with glslangValidator).\n\n#include <string_view>\n\nnamespace VORN::Platform::Host::Shaders {\n\n")
foreach(shader IN LISTS SHADERS)
  get_filename_component(stem ${shader} NAME_WE)
  get_filename_component(ext ${shader} EXT)
  string(SUBSTRING ${ext} 1 1 first)
  string(TOUPPER ${first} first)
  string(SUBSTRING ${ext} 2 -1 rest)
  file(READ ${shader} source)
  string(APPEND text "inline constexpr std::string_view ${stem}${first}${rest} = R\"glsl(${source})glsl\";\n\n")
endforeach()
string(APPEND text "}  // namespace VORN::Platform::Host::Shaders\n")
file(WRITE ${OUTPUT} "${text}")
