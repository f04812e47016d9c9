#pragma once
// protoc as an outside oracle for the binary form: --encode turns protobuf text format into
// bytes, --decode and --decode_raw turn bytes back into text, --descriptor_set_out gives the
// descriptor protoc builds from a schema file. protoc runs as a child process (no shell) with
// its standard streams on temporary files.
//
// The import paths default to the schema root and protobuf's own includes (the macros
// VORN_PROTO_ROOT and VORN_PROTOBUF_INCLUDE that every test in tests/proto gets); protoc itself
// is VORN_PROTOC.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace VORN::Test {

struct ProtocResult {
  bool ok = false;     // protoc ran and exited with 0
  int exitCode = -1;   // protoc's exit code, -1 when it could not run or was killed
  std::string output;  // bytes (--encode, DescriptorSet) or text (--decode, --decode_raw)
  std::string errors;  // standard error

  explicit operator bool() const { return ok; }
};

class ProtocOracle {
public:
  ProtocOracle() : ProtocOracle({VORN_PROTO_ROOT, VORN_PROTOBUF_INCLUDE}) {}
  explicit ProtocOracle(std::initializer_list<std::string> importPaths) {
    for (const std::string& p : importPaths) {
      if (!p.empty()) importPaths_.push_back(p);
    }
  }

  // The bytes of `text` (protobuf text format) as message `type` of `protoFile`
  // (a path below an import root, e.g. "vorn/engine/expression.proto").
  ProtocResult Encode(std::string_view protoFile, std::string_view type, std::string_view text) const {
    return Run({"--encode=" + std::string(type), std::string(protoFile)}, text);
  }

  // `bytes` read as message `type` of `protoFile`, in text format.
  ProtocResult Decode(std::string_view protoFile, std::string_view type, std::string_view bytes) const {
    return Run({"--decode=" + std::string(type), std::string(protoFile)}, bytes);
  }

  // `bytes` read without a schema: fields by number, in wire order.
  ProtocResult DecodeRaw(std::string_view bytes) const { return Run({"--decode_raw"}, bytes); }

  // The google.protobuf.FileDescriptorSet that protoc builds from `protoFile` alone (no
  // imports), as bytes.
  ProtocResult DescriptorSet(std::string_view protoFile) const {
    const TempFile set;
    ProtocResult result = Run({"--descriptor_set_out=" + set.path(), std::string(protoFile)}, "");
    if (result.ok) result.output = set.Read();
    return result;
  }

private:
  class TempFile {
  public:
    TempFile() {
      const char* dir = std::getenv("TMPDIR");
      path_ = std::string(dir && *dir ? dir : "/tmp") + "/vorn_protoc_XXXXXX";
      const int fd = mkstemp(path_.data());
      if (fd >= 0) close(fd);
    }
    ~TempFile() { std::remove(path_.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }
    std::string Read() const {
      std::ifstream in(path_, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void Write(std::string_view data) const {
      std::ofstream out(path_, std::ios::binary | std::ios::trunc);
      out.write(data.data(), static_cast<std::streamsize>(data.size()));
    }

  private:
    std::string path_;
  };

  ProtocResult Run(std::vector<std::string> args, std::string_view input) const {
    TempFile in, out, err;
    in.Write(input);
    std::vector<std::string> argv{VORN_PROTOC};
    for (const std::string& p : importPaths_) argv.push_back("-I" + p);
    for (std::string& a : args) argv.push_back(std::move(a));
    std::vector<char*> raw;
    for (std::string& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);

    ProtocResult result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.path().c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.path().c_str(), O_WRONLY | O_TRUNC, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err.path().c_str(), O_WRONLY | O_TRUNC, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      result.errors = "could not run " + argv[0];
      return result;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.ok = result.exitCode == 0;
    result.output = out.Read();
    result.errors = err.Read();
    return result;
  }

  std::vector<std::string> importPaths_;
};

}  // namespace VORN::Test
