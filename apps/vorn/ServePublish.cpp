/*
 * Finds the bundled sample level and turns level folders into packages on the content platform.
 * For each folder in turn, PublishLevels bundles the level while a QuietLoad filters the log,
 * packs the bundle with the platform's key and signature, adds a generated picture and hands the
 * project over. The projects go one by one, so when a later folder throws, the earlier ones have
 * already been given to the platform.
 */
#include "apps/vorn/ServePublish.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "Shell/Levels/PackageFormat.h"
#include "Shell/Levels/PackagePublish.h"
#include "apps/vorn/LevelFolder.h"
#include "apps/vorn/LevelPaths.h"
#include "platform/host/Image.h"
#include "platform/log/Log.h"
#include "vorn/engine/publish.pb.h"

namespace VORN::App {
namespace {

namespace fs = std::filesystem;

// A 96 x 64 picture whose colours follow the project id: the stand-in's project picture.
std::string Picture(std::int32_t id) {
  Platform::Host::Image image;
  image.Width = 96;
  image.Height = 64;
  image.Pixels.resize(static_cast<std::size_t>(image.Width) * image.Height * 4);
  for (int y = 0; y < image.Height; ++y) {
    for (int x = 0; x < image.Width; ++x) {
      std::uint8_t* pixel = &image.Pixels[(static_cast<std::size_t>(y) * image.Width + x) * 4];
      pixel[0] = static_cast<std::uint8_t>(40 + x * 2);
      pixel[1] = static_cast<std::uint8_t>(60 + y * 2);
      // The cast keeps the low eight bits, so blue wraps: id 1 gives 70, id 3 gives 210, and id 4
      // gives 280 - 256 = 24. Red and green never wrap, ending at 230 and 186.
      pixel[2] = static_cast<std::uint8_t>(70 * id);
      pixel[3] = 255;
    }
  }
  return Platform::Host::EncodePng(Platform::Host::View(image));
}

// While it lives, the loader's info lines are dropped (its timing lines would bury the serve
// output); warnings and errors still reach standard error, and errors are counted.
class QuietLoad final : public Platform::LogSink {
 public:
  // The sink is swapped for the whole log, not just for the loader, and the destructor puts the
  // old one back, so instances must end in reverse order of their creation.
  QuietLoad() : m_previous(Platform::Log::SetSink(this)) {}
  ~QuietLoad() override { Platform::Log::SetSink(m_previous); }
  QuietLoad(const QuietLoad&) = delete;
  QuietLoad& operator=(const QuietLoad&) = delete;
  void Write(Platform::LogLevel level, std::string_view message) override {
    if (level == Platform::LogLevel::Info) return;
    if (level != Platform::LogLevel::Warning) ++errors;
    std::fprintf(stderr, "[%s] %.*s\n", std::string(Platform::ToString(level)).c_str(), static_cast<int>(message.size()),
                 message.data());
  }

  int errors = 0;

 private:
  Platform::LogSink* m_previous;
};

}  // namespace

std::string FindSampleLevel() {
  const fs::path relative = fs::path("levels") / "sample";
  std::error_code error;
  std::vector<fs::path> starts{fs::current_path(error)};
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (!error) starts.push_back(program.parent_path());
  for (const fs::path& start : starts) {
    for (fs::path folder = start; !folder.empty(); folder = folder.parent_path()) {
      if (fs::is_directory(folder / relative, error)) return (folder / relative).string();
      // The parent of the root is the root itself, so without this break the climb would never
      // end.
      if (folder == folder.parent_path()) break;
    }
  }
  return {};
}

void PublishLevels(Platform::Servers::ContentPlatform& platform, const std::vector<std::string>& folders,
                   const std::function<void(const std::string&)>& print) {
  std::int32_t id = 0;
  for (const std::string& folder : folders) {
    ++id;
    const fs::path absolute = AbsoluteLevelFolder(folder);
    vorn::engine::proto::PublishedBundle bundle;
    try {
      QuietLoad quiet;
      bundle = BrackMoor::Packages::BundleLevelFolder(absolute, PackagesFolder(absolute, ""));
      // Logged errors do not stop the bundling by themselves, so the count is turned into an
      // exception here, which the handler below prefixes with the folder.
      if (quiet.errors > 0) throw std::runtime_error("the level does not load without errors (see above)");
    } catch (const std::exception& e) {
      throw std::runtime_error("cannot publish " + folder + ": " + e.what());
    }
    Platform::Servers::PublishedProject project;
    project.id = id;
    project.name = bundle.entry_point();
    project.user = Platform::Servers::PublishedUser{"vorn", "vorn@localhost", "VORN"};
    project.package = BrackMoor::Packages::MakePackage(bundle, id, platform.PackageKey(), BrackMoor::Packages::RandomIv(),
                                                        [&platform](std::string_view text) { return platform.SignHex(text); });
    project.picture = Picture(id);
    // Printed before the hand-over because the move below may empty the name and package read
    // here.
    print("published " + project.name + " as project " + std::to_string(id) + " (" + std::to_string(bundle.modules_size()) +
          " modules, " + std::to_string(project.package.size()) + " bytes)");
    platform.Publish(std::move(project));
  }
}

}  // namespace VORN::App
