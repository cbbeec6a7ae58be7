// Draws the address screen for any caller's name (up to 255 bytes, as a drop
// file gives it) and checks what the name can do to both screens: on the
// local ANSI interpreter's rendering of the caller's stream, the address
// never writes outside columns 36-78 of rows 8-18 and never moves the cursor
// out of them; everything the caller receives outside the address is byte
// for byte what an empty name gives, and so is the sysop's screen outside
// those cells.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/address_screen.h"
#include "door/output/local_ansi.h"
#include "door/session/door_session.h"
#include "platform/terminal/console.h"
#include "tests/fakes/fuzz_support.h"

namespace {

constexpr int kFirstColumn = 36, kLastColumn = 78, kFirstRow = 8, kLastRow = 18;

bool InAddress(int column, int row) {
  return column >= kFirstColumn && column <= kLastColumn && row >= kFirstRow && row <= kLastRow;
}

// ShowAddress for `name` with the domain of `config`; the caller's stream,
// and the sysop's screen in `local`. ShowAddress reads addrex.cfg in the
// working directory: the scratch directory while it runs, and libFuzzer's
// own again after.
std::string Draw(const PString& name, const std::string& config, ScreenModel& local) {
  char here[4096];
  FUZZ_CHECK(getcwd(here, sizeof here) != nullptr);
  FUZZ_CHECK(chdir(FuzzScratchDir().c_str()) == 0);
  FuzzWriteFile("addrex.cfg", config);
  struct Back {
    const char* dir;
    ~Back() { FUZZ_CHECK(chdir(dir) == 0); }
  } back{here};
  FuzzDoor fuzz;
  fuzz.AfterDoorStart();
  door.bbsName = "Fuzz BBS";
  door.userFullName = name;
  door.statusBarEnabled = false;
  FUZZ_CHECK(FuzzRun([] { ShowAddress(); }) == -1);
  local = LocalScreen();
  return fuzz.line.sent;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // A short domain, or one that fills row 8 by itself.
  const std::string domain = data[0] & 1 ? "members.the-long-board-name.example.org" : "bbs.org";
  const std::string config = "Fuzz BBS\nSam Sysop\nDOOR.SYS\n0\n\n" + domain + "\n";
  const PString name(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));

  ScreenModel plainLocal, local;
  const std::string plain = Draw(PString(), config, plainLocal);
  const std::string stream = Draw(name, config, local);

  // The address is what stands between its cursor move and the prompt's;
  // the name brings no ESC, so neither can come from it.
  const std::string start = "\x1b[8;36H", prompt = "\x1b[23;1H";
  std::size_t from = stream.find(start), to = stream.rfind(prompt);
  std::size_t plainFrom = plain.find(start), plainTo = plain.rfind(prompt);
  FUZZ_CHECK(from != std::string::npos && to != std::string::npos && from < to);
  from += start.size();
  plainFrom += start.size();
  FUZZ_CHECK(stream.substr(0, from) == plain.substr(0, plainFrom));
  // A colour code in the name changes the colour codes that the prompt
  // needs after it, nothing else.
  if (name.Find('|') == std::string_view::npos)
    FUZZ_CHECK(stream.substr(to) == plain.substr(plainTo));
  // It ends with the line end after the address, the only move elsewhere.
  FUZZ_CHECK(stream.compare(to - 2, 2, "\r\n") == 0);

  // The sysop's screen, as the door drew it. (The prompt's leading blanks
  // on row 23 take the colour that a colour code in the name left.)
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) {
      if (InAddress(column, row)) continue;
      FUZZ_CHECK(local.Cell(column, row).ch == plainLocal.Cell(column, row).ch);
      if (row != 23) FUZZ_CHECK(local.Cell(column, row).attr == plainLocal.Cell(column, row).attr);
    }

  // The caller's stream on the local ANSI interpreter: after each byte of
  // the address the cursor is in its area (or just past its last column),
  // and no cell outside the area changed.
  FuzzDoor fuzz;
  fuzz.AfterDoorStart();
  for (std::size_t i = 0; i < from; ++i) LocalAnsiChar(static_cast<std::uint8_t>(stream[i]));
  const ScreenModel before = LocalScreen();
  for (std::size_t i = from; i < to - 2; ++i) {
    LocalAnsiChar(static_cast<std::uint8_t>(stream[i]));
    int x = LocalScreen().ScreenX(), y = LocalScreen().ScreenY();
    FUZZ_CHECK(x >= kFirstColumn && x <= kLastColumn + 1 && y >= kFirstRow && y <= kLastRow);
  }
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) {
      if (InAddress(column, row)) continue;
      FUZZ_CHECK(LocalScreen().Cell(column, row).ch == before.Cell(column, row).ch);
      FUZZ_CHECK(LocalScreen().Cell(column, row).attr == before.Cell(column, row).attr);
    }
  return 0;
}
