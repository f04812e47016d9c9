// vorn-digest: runs every registered digest section and prints one hash (16 hex digits) over
// all their results. With --sections it prints one "<name> <hash>" line per section instead,
// to find which area differs between two builds.

#include <cstdio>
#include <cstring>

#include "tools/digest/Digest.h"

int main(int argc, char** argv) {
  using VORN::Tools::Digest::Hasher;
  bool perSection = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--sections") == 0) {
      perSection = true;
    } else if (std::strcmp(argv[i], "--help") == 0) {
      std::printf("usage: vorn-digest [--sections]\n"
                  "Prints one hash over the raw results of every deterministic operation's sweep.\n");
      return 0;
    } else {
      std::fprintf(stderr, "vorn-digest: unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  Hasher total;
  for (const auto& section : VORN::Tools::Digest::RegisteredSections()) {
    Hasher hasher;
    section.run(hasher);
    if (perSection) std::printf("%s %016llx\n", section.name.c_str(), static_cast<unsigned long long>(hasher.Value()));
    total.Text(section.name);
    total.U64(hasher.Value());
  }
  if (!perSection) std::printf("%016llx\n", static_cast<unsigned long long>(total.Value()));
  return 0;
}
