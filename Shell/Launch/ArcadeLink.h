#pragma once
// The arcade map link: a command-line argument "vorn://...?id=12&name=Moor&token=..." naming the
// published project an arcade build plays. The query is the text after the first "?" and before
// any further "?": pairs joined by "&", each a key and a value joined by one "="; keys match
// ignoring letter case, values are percent-decoded ("+" stays "+"), the first of a key counts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace VORN::BrackMoor {

struct ArcadeLink {
  std::int32_t Id = 0;
  std::optional<std::string> Name;
  std::optional<std::string> Token;
};

inline constexpr std::string_view ArcadeLinkScheme = "vorn://";

// The link's project, or nothing when its "id" is missing or not a decimal 32-bit integer (an
// argument without a query included).
std::optional<ArcadeLink> ParseArcadeLink(std::string_view argument);

// The first argument, in order, that begins with the scheme and whose id parses. Each one before
// it whose id does not parse logs the error "Cannot parse id in " + the argument, its token
// values masked (the log must not carry the player's access token).
std::optional<ArcadeLink> FirstArcadeLink(const std::vector<std::string>& arguments);

// The argument with the value of every "token" pair replaced by "***".
std::string MaskArcadeToken(std::string_view argument);

}  // namespace VORN::BrackMoor
