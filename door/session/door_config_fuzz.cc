// Fuzzes the door configuration reader and the option parser. The input is a
// configuration file, a NUL byte, then the command-line arguments separated
// by NUL bytes (the platform splits each further at blanks).
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "door/session/door_config.h"
#include "door/session/door_session.h"
#include "platform/process/command_line.h"
#include "platform/terminal/console.h"
#include "tests/fakes/fuzz_support.h"
#include "text/text_helpers.h"

namespace {

// The configuration file, rewritten for every input.
const std::string& ConfigPath() {
  static const std::string path = FuzzScratchDir() + "/addrex.cfg";
  return path;
}

bool IsConfigRate(std::int32_t rate) {
  for (std::int32_t r : {0, 2400, 4800, 9600, 19200, 38400, 57600, 115200})
    if (rate == r) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t nul = input.find('\0');
  std::string_view config = input.substr(0, nul);
  std::vector<std::string> args{"addrex"};
  if (nul != std::string_view::npos) {
    std::string_view rest = input.substr(nul + 1);
    while (true) {
      std::size_t end = rest.find('\0');
      args.emplace_back(rest.substr(0, end));
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
  }
  FuzzWriteFile(ConfigPath(), config);

  FuzzDoor fuzz;
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  SetCommandLine(static_cast<int>(argv.size()), argv.data());
  door.configFileName = PString(ConfigPath());
  door.nodeNumber = 1;

  int code = FuzzRun([] { ReadDoorConfig(); });

  // A readable file never gives a run-time error: it is accepted or rejected.
  FUZZ_CHECK(code == -1 || code == 1);
  FUZZ_CHECK(LocalScreen().CursorX() >= 1 && LocalScreen().CursorX() <= 80);
  FUZZ_CHECK(LocalScreen().CursorY() >= 1 && LocalScreen().CursorY() <= 25);
  if (code == 1) {
    // Only the type and rate errors can end a readable configuration. The
    // quoted type may hold control bytes that the console acts on (a
    // backspace moves left over the text), so the second line, just above the
    // cursor, is the one that is always intact.
    std::string_view last = LocalScreen().RowText(LocalScreen().CursorY() - 1);
    FUZZ_CHECK(LocalScreen().CursorX() == 1 && LocalScreen().CursorY() >= 2);
    constexpr std::string_view kTypes =
        "Valid types are: LOCAL, DOOR.SYS, DORINFO.DEF and DOOR32.SYS.";
    constexpr std::string_view kRates =
        "Valid rates are: 2400, 4800, 9600, 19200, 38400, 57600, and 115200.";
    FUZZ_CHECK(last.substr(0, kTypes.size()) == kTypes || last.substr(0, kRates.size()) == kRates);
    FUZZ_CHECK(LocalScreen().Cell(1, LocalScreen().CursorY() - 1).attr == 0x0C);
    return 0;
  }

  FUZZ_CHECK(door.dropFileType >= kDropLocal && door.dropFileType <= kDropDoor32Sys);
  FUZZ_CHECK(IsConfigRate(door.configBaud));
  // Trimmed, split at the first space; the last name is not trimmed again.
  FUZZ_CHECK(door.bbsName == Trim(door.bbsName));
  FUZZ_CHECK(door.sysopFirstName.Find(' ') == std::string_view::npos);
  FUZZ_CHECK(door.sysopFirstName.empty() ? door.sysopLastName.empty() : true);
  FUZZ_CHECK(door.sysopLastName.empty() || door.sysopLastName.back() != ' ');
  FUZZ_CHECK(door.sysopFirstName.size() + door.sysopLastName.size() <= PString::kMaxLength);
  // Options: an upper-cased path ending in one backslash, or none.
  FUZZ_CHECK(door.dropFilePath.empty() || door.dropFilePath.back() == '\\');
  FUZZ_CHECK(!HasLowerCase(door.dropFilePath.view()));
  bool localOption = false;
  for (int i = 1; i <= ParamCount(); ++i) {
    PString arg = UpperCase(ParamStr(i));
    if (arg.size() >= 2 && arg[0] == '/' && arg[1] == 'L') localOption = true;
  }
  if (localOption) FUZZ_CHECK(door.dropFileType == kDropLocal);
  return 0;
}
