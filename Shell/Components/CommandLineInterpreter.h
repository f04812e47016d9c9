#pragma once
// CommandLineInterpreter: the text commands that the scripts pass on from the debug command line.
//
// A command is split at every single space (two spaces give an empty word); the first word picks
// the command, case-sensitively:
//   aup SLICE SIZE   the background-upload time slice and buffer size (exactly three words)
//   log | lua | stack | timing [off]   the engine's debug-log flags
//   cheat [off]      the level host's cheat switch (development builds only; false elsewhere)
//   engine [off]     the level host's debug-log switch
//   low-memory-mode [off]
// A switch is off only when the second word is exactly "off"; later words are ignored.

#include <stdexcept>
#include <string_view>

namespace VORN::BrackMoor {

// A word of "aup" that is no 32-bit integer; raised before anything changes.
class CommandParseError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

class CommandLineInterpreter {
 public:
  // Logged (as a warning) when "cheat" is refused outside a development build.
  static constexpr std::string_view CheatRefusedMessage = "cheat: only development builds switch cheats";

  // Runs `command`; true when it was a known command given in a valid form. Throws
  // CommandParseError for an "aup" word that is no integer.
  static bool Run(std::string_view command);
};

}  // namespace VORN::BrackMoor
