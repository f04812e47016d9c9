#pragma once
// Files of the checkout and of the build that test, benchmark and tool programs name through
// macros (VORN_SAMPLE_LEVEL and the like). The build gives each macro as a path relative to the
// checkout's folder or to the build's, and this header, included ahead of every unit of such a
// program, turns it into the whole path: no compile command then names the checkout's own
// folder, so the compiler cache serves every checkout of the tree alike. The two folders are
// compiled into one small file of the build (BuildPaths.cpp).
#ifdef __cplusplus

namespace VORN::BuildPaths {

// "<folder>/<relative>" (the folder itself for an empty `relative`); the text lives as long as
// the process, so a macro's value may be kept as a `const char*`.
const char* SourcePath(const char* relative);
const char* BinaryPath(const char* relative);

}  // namespace VORN::BuildPaths

#define VORN_SOURCE_PATH(relative) (::VORN::BuildPaths::SourcePath(relative))
#define VORN_BINARY_PATH(relative) (::VORN::BuildPaths::BinaryPath(relative))

#endif
