/*
 * Bundles the sample level folder with its packages, wraps the bundle in a package keyed and
 * signed by the content platform, and publishes it to that same platform.
 */
#include "tests/apps/PublishSample.h"

#include <filesystem>
#include <string>
#include <string_view>

#include "Shell/Levels/PackageFormat.h"
#include "Shell/Levels/PackagePublish.h"
#include "platform/servers/LocalServices.h"
#include "vorn/engine/publish.pb.h"

namespace VORN::Testing {

namespace fs = std::filesystem;

void PublishSample(Platform::Servers::LocalServices& services) {
  Platform::Servers::ContentPlatform& platform = services.Publishing();
  // Two parent steps turn a content path such as /a/b/c into /a, the folder that holds both
  // levels/sample and packages.
  const fs::path source = fs::path(VORN_SHELL_CONTENT).parent_path().parent_path();
  const auto bundle = BrackMoor::Packages::BundleLevelFolder(source / "levels" / "sample", (source / "packages").string());
  platform.Publish({1, "sample", Platform::Servers::PublishedUser{"vorn", "", "VORN"},
                    BrackMoor::Packages::MakePackage(bundle, 1, platform.PackageKey(), BrackMoor::Packages::RandomIv(),
                                                     [&platform](std::string_view text) { return platform.SignHex(text); }),
                    ""});
}

}  // namespace VORN::Testing
