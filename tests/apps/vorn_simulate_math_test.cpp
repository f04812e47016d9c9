// A level whose script computes with the numbers that glibc's sin, cos, exp and pow give
// differently with and without FMA (the library picks its code by CPU feature at run time) and
// places a tower where they say: `vorn simulate` records the same bits, pays the same gold and
// ends with the same checkpoint and state hashes either way, and the bits are DoubleMath's.

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "math/Double/DoubleMath.h"
#include "math/Double/DoubleText.h"
#include "tests/apps/RunVorn.h"

namespace VORN::Testing {
namespace {

namespace DM = Engine::Common::DoubleMath;

constexpr char kScript[] = R"(-- Level math that C libraries compute differently by CPU.
VORN.OnMapStart(function()
  local texts, gold = {}, 0
  local function add(v)
    texts[#texts + 1] = string.format("%a", v)
    gold = gold + math.floor(math.fmod(math.abs(v) * 1e6, 97))
  end
  for _, x in ipairs({ 921.92, 901.04, 561.78, 770.68, 1.31 }) do
    add(math.sin(x))
    add(math.cos(x))
  end
  add(math.exp(13.26 / 20))
  add(math.exp(221.32 / 20))
  add(394.66 ^ 3.91)
  add(595.82 ^ 0.96)
  local base, exponent = 924.61, 9.52
  add(base ^ exponent)
  add(tonumber(tostring(math.exp(1.1)) .. "1"))
  texts[#texts + 1] = tostring(0 / 0)
  VORN.AddGold(1, gold)
  VORN.CreateUnit(VORN.GetPlayerTeamId(1), 1, "ArrowTower", 6 + gold % 13, 18, 0, 1)
  VORN.LogEndGameStringValue("Math", table.concat(texts, " "))
end)
)";

std::string Line(const std::string& out, const std::string& prefix) {
  const size_t at = out.find("\n" + prefix);
  if (at == std::string::npos) return "";
  return out.substr(at + 1, out.find('\n', at + 1) - at - 1);
}

// The stat line the script must record, computed here with DoubleMath.
std::string ExpectedStat() {
  std::string text;
  auto add = [&](double v) {
    char hex[40];
    DM::Format(hex, sizeof hex, "%a", v);
    text += (text.empty() ? "" : " ") + std::string(hex);
  };
  for (const double x : {921.92, 901.04, 561.78, 770.68, 1.31}) {
    add(DM::Sin(x));
    add(DM::Cos(x));
  }
  add(DM::Exp(13.26 / 20));
  add(DM::Exp(221.32 / 20));
  add(DM::Pow(394.66, 3.91));
  add(DM::Pow(595.82, 0.96));
  add(DM::Pow(924.61, 9.52));
  char shown[40];
  DM::Format(shown, sizeof shown, "%.14g", DM::Exp(1.1));
  add(DM::ParseDouble((std::string(shown) + "1").c_str(), nullptr));
  return "script stat Math: " + text + " nan";
}

TEST(VornSimulateMath, LevelMathIsTheSameOnEveryCpuFeatureSet) {
  const std::filesystem::path root = std::filesystem::temp_directory_path() / ("vorn_simulate_math_" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  std::filesystem::copy(VORN_SAMPLE_LEVEL, root / "math", std::filesystem::copy_options::recursive);
  std::ofstream(root / "math" / "Trigger.lua.txt") << kScript;
  const std::vector<std::string> args = {"simulate", (root / "math").string(), "--ticks", "30"};

  const RunResult plain = RunVorn(args);
  ::setenv("GLIBC_TUNABLES", "glibc.cpu.hwcaps=-AVX2,-FMA", 1);
  const RunResult withoutFma = RunVorn(args);
  ::unsetenv("GLIBC_TUNABLES");
  std::filesystem::remove_all(root);

  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_EQ(Line(plain.out, "script stat Math:"), ExpectedStat()) << plain.out;
  EXPECT_EQ(Line(withoutFma.out, "script stat Math:"), ExpectedStat());
  EXPECT_EQ(Line(withoutFma.out, "gold:"), Line(plain.out, "gold:"));
  EXPECT_EQ(Line(withoutFma.out, "checkpoint hash:"), Line(plain.out, "checkpoint hash:"));
  EXPECT_EQ(Line(withoutFma.out, "state hash:"), Line(plain.out, "state hash:"));
  EXPECT_NE(Line(plain.out, "state hash:"), "");
}

}  // namespace
}  // namespace VORN::Testing
