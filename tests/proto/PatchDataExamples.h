// Fully populated examples of vorn/brackmoor/patch_data.proto, shared by the binary and the
// JSON tests.
#pragma once

#include "vorn/brackmoor/patch_data.pb.h"

namespace VORN::Test::PatchDataExamples {

namespace pb = vorn::brackmoor::proto;

inline pb::PatchDataRequest Request() {
  pb::PatchDataRequest m;
  m.set_client_version("1.4.2");
  // Set although empty, which is also the default of a string.
  m.set_patch_version("");
  m.set_use_gzip(true);
  m.set_language("English");
  return m;
}

inline pb::PatchDataResponse Response() {
  pb::PatchDataResponse m;
  m.set_client_version("1.4.2");
  m.set_patch_version("p17");
  auto* file = m.add_files();
  file->set_name("Data/Units.bytes");
  // The explicit length keeps all three bytes; without it the string would end at the leading zero
  // and be empty.
  file->set_data(std::string("\x00\x01\xFF", 3));
  auto* lua = m.add_files();
  lua->set_name("Lua/main.lua");
  lua->set_data("return 1");
  m.set_patch_language("Deutsch");
  // Holds commas and line breaks, which JSON has to escape and give back unchanged.
  m.set_patch_language_file("Key,Deutsch\nhello,Hallo\n");
  m.set_use_gzip(false);
  // Empty to go with use_gzip being false; the content is in the files added above.
  m.set_gzip_payload("");
  return m;
}

inline pb::FetchLatestResUrlRequest ResUrlRequest() {
  pb::FetchLatestResUrlRequest m;
  m.set_client_version("1.4.2");
  m.set_platform("Android");
  return m;
}

inline pb::FetchLatestResUrlResponse ResUrlResponse() {
  pb::FetchLatestResUrlResponse m;
  m.set_download_url("https://cdn.example.com/content/");
  return m;
}

}  // namespace VORN::Test::PatchDataExamples
