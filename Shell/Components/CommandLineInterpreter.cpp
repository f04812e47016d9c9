/*
 * Splits one text command into words and lets the first word pick the process-wide switch or
 * setting to change. Run does the dispatch, while the two helpers only split and parse and keep no
 * state. When Run gives false, no setting has changed.
 */
#include "Shell/Components/CommandLineInterpreter.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "Engine/Host/GameController/LevelGameController.h"
#include "Shell/Services/QuarneManager.h"
#include "math/Utilities/VivideUtil.h"
#include "platform/device/Device.h"
#include "platform/log/Log.h"

namespace VORN::BrackMoor {

namespace {

// The words are views into `command`, so they must not outlive its characters. The result holds at
// least one word, which is why Run may read words[0] unchecked. "aup  5 6", with two spaces after
// the name, gives "aup", "", "5", "6": four words, which Run refuses.
std::vector<std::string_view> SplitAtSpaces(std::string_view command) {
  std::vector<std::string_view> words;
  for (;;) {
    const std::size_t space = command.find(' ');
    words.push_back(command.substr(0, space));
    if (space == std::string_view::npos) return words;
    command.remove_prefix(space + 1);
  }
}

// An optional sign, then decimal digits, the whole word, in 32 bits.
std::int32_t ParseInt(std::string_view word, int position) {
  std::string_view digits = word;
  // std::from_chars reads a leading minus but no plus, so a plus is dropped first: "+12" is parsed
  // as "12".
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The end must be reached too: "12x" parses 12 but stops at the x. 2147483648 fails through
  // `error`, being one past the range.
  if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size()) {
    throw CommandParseError("aup: word " + std::to_string(position) + " is not a 32-bit integer");
  }
  return value;
}

}  // namespace

bool CommandLineInterpreter::Run(std::string_view command) {
  if (command.empty()) return false;
  const std::vector<std::string_view> words = SplitAtSpaces(command);
  const std::string_view name = words[0];
  // Only an exact "off" counts: "log" and "log OFF" both switch on.
  const bool on = words.size() < 2 || words[1] != "off";

  if (name == "aup") {
    if (words.size() != 3) return false;
    // Both words are parsed before either setter runs, so a bad size leaves the time slice as it
    // was. The positions passed count the command name as word 1.
    const std::int32_t timeSlice = ParseInt(words[1], 2);
    const std::int32_t bufferSize = ParseInt(words[2], 3);
    QuarneManager::SetAsyncUploadTimeSlice(timeSlice);
    QuarneManager::SetAsyncUploadBufferSize(bufferSize);
    return true;
  }
  if (name == "log") VivideUtil::Logging::EnableDebugLog().SetValue(on);
  else if (name == "lua") VivideUtil::Logging::EnableLuaLog().SetValue(on);
  else if (name == "stack") VivideUtil::Logging::EnableLuaStackTrace().SetValue(on);
  else if (name == "timing") VivideUtil::Logging::EnableTimingLog().SetValue(on);
  else if (name == "cheat") {
    // Cheats change a level's simulation outside its recorded input; scripts (which patches can
    // replace) reach this in any build, so only a development build takes it.
    if (!Platform::Device::Facts().IsDevelopmentBuild) {
      Platform::Log::Warning(CheatRefusedMessage);
      return false;
    }
    Scenes::LevelPlayer::GameController::SetEnableCheat(on);
  } else if (name == "engine") Scenes::LevelPlayer::GameController::SetEnableDebugLog(on);
  else if (name == "low-memory-mode") VivideUtil::SetEnableLowMemoryMode(on);
  else return false;
  return true;
}

}  // namespace VORN::BrackMoor
