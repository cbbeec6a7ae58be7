/*
 * Drives ReadDoorConfig, ReadDoorOptions and DropFileDirAsWritten through tables of cases and a
 * few single tests. A case sets up a fresh door and, where needed, a scratch configuration file or
 * command line, runs the reader, then compares the global door record with the expected values.
 * Readings that may end the program go through ExitCodeOf, which gives -1 when the reader returned
 * normally and the exit code otherwise. Since the reader and the checks share that one global
 * record, the setup has to come before the call.
 */
#include "door/session/door_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/session/door_session.h"
#include "door/session/session_test_support.h"
#include "platform/process/command_line.h"
#include "platform/terminal/console.h"
#include "tests/fakes/fakes.h"
#include "tests/fakes/temp_dir.h"
#include "text/text_helpers.h"

namespace {

enum Outcome { kAccepted, kTypeError, kRateError };

// One configuration file and what reading it must give. The two numeric fields are compared only
// for kAccepted, and shownType only for kTypeError, so the other rows fill them with 0 or an empty
// string.
struct ConfigCase {
  const char* name;
  std::string content;
  Outcome outcome;
  std::uint8_t dropFileType;  // when accepted
  std::int32_t configBaud;    // when accepted
  const char* shownType;      // the type quoted by the type error
};

// Lines missing at the end of the file read as empty. Two lines therefore give an empty type and
// the type error, while three lines with a good type get as far as the rate error. Rates are
// matched as text, so "+2400" is rejected although it is a number.
const std::vector<ConfigCase>& ConfigCases() {
  static const std::vector<ConfigCase> cases = {
      {"plain DOOR.SYS", ConfigText("DOOR.SYS"), kAccepted, kDropDoorSys, 38400, ""},
      {"lower case with spaces", ConfigText("  door.sys  "), kAccepted, kDropDoorSys, 38400, ""},
      {"LOCAL", ConfigText("local"), kAccepted, kDropLocal, 38400, ""},
      {"DORINFO.DEF", ConfigText("DorInfo.Def"), kAccepted, kDropDorinfo, 38400, ""},
      {"DOOR32.SYS in any case, trimmed", ConfigText(" door32.Sys "), kAccepted, kDropDoor32Sys,
       38400, ""},
      {"LF line ends", "BBS\nJohn Smith\nDOOR.SYS\n2400\n", kAccepted, kDropDoorSys, 2400, ""},
      {"rate with spaces", ConfigText("DOOR.SYS", " 57600 "), kAccepted, kDropDoorSys, 57600, ""},
      {"rate 0", ConfigText("DOOR.SYS", "0"), kAccepted, kDropDoorSys, 0, ""},
      {"rate 115200 in 32 bits", ConfigText("DOOR.SYS", "115200"), kAccepted, kDropDoorSys, 115200,
       ""},
      {"type with a word after it", ConfigText("door.sys x"), kTypeError, 0, 0, "DOOR.SYS X"},
      {"type DOOR", ConfigText("DOOR"), kTypeError, 0, 0, "DOOR"},
      {"only two lines", "BBS\r\nJohn Smith\r\n", kTypeError, 0, 0, ""},
      {"empty file", "", kTypeError, 0, 0, ""},
      {"type and rate both wrong", ConfigText("DOORSYS", "1200"), kTypeError, 0, 0, "DOORSYS"},
      {"rate with BPS", ConfigText("DOOR.SYS", "57600 BPS"), kRateError, 0, 0, ""},
      {"rate 1200", ConfigText("DOOR.SYS", "1200"), kRateError, 0, 0, ""},
      {"rate 300", ConfigText("DOOR.SYS", "300"), kRateError, 0, 0, ""},
      {"rate missing", "BBS\r\nJohn Smith\r\nDOOR.SYS\r\n", kRateError, 0, 0, ""},
      {"rate +2400 is a number but not the text", ConfigText("DOOR.SYS", "+2400"), kRateError, 0, 0,
       ""},
  };
  return cases;
}

TEST(DoorConfig, TypeAndRateChecks) {
  for (const ConfigCase& c : ConfigCases()) {
    SCOPED_TRACE(c.name);
    FreshDoor fresh;
    TempDir dir;
    // The rate error quotes configFileName, so the test works inside the directory and uses the
    // bare name; the expected row then doesn't depend on where the scratch directory lies.
    dir.Enter();
    dir.Write("addrex.cfg", c.content);
    door.configFileName = "addrex.cfg";
    int code = ExitCodeOf([] { ReadDoorConfig(); });
    switch (c.outcome) {
      case kAccepted:
        EXPECT_EQ(-1, code);
        EXPECT_EQ(c.dropFileType, door.dropFileType);
        EXPECT_EQ(c.configBaud, door.configBaud);
        // An accepted file leaves the screen blank and the bell silent.
        EXPECT_EQ("", Row(1));
        EXPECT_EQ(0, fresh.terminal.bells);
        break;
      case kTypeError:
        EXPECT_EQ(1, code);
        // The quoted type is the text after Trim and UpperCase, not the raw line: "door.sys x" is
        // shown as "DOOR.SYS X".
        EXPECT_EQ(
            "The Drop file type you specified, \"" + std::string(c.shownType) + "\", is not valid!",
            Row(1));
        EXPECT_EQ("Valid types are: LOCAL, DOOR.SYS, DORINFO.DEF and DOOR32.SYS.", Row(2));
        break;
      case kRateError:
        EXPECT_EQ(1, code);
        EXPECT_EQ("BPS Rate in config file, \"addrex.cfg\", is not valid!", Row(1));
        EXPECT_EQ("Valid rates are: 2400, 4800, 9600, 19200, 38400, 57600, and 115200.", Row(2));
        break;
    }
    // Both errors end through ConfigError, so colour, bell, pause and the two-line length are
    // checked once for the pair.
    if (c.outcome != kAccepted) {
      EXPECT_EQ(0x0C, LocalScreen().Cell(1, 1).attr);  // light red on black
      EXPECT_EQ(0x0C, LocalScreen().Cell(1, 2).attr);
      EXPECT_EQ(1, fresh.terminal.bells);  // the bell character, no tones
      EXPECT_EQ(std::vector<int>{2000}, fresh.clock.sleeps);
      EXPECT_EQ("", Row(3));
    }
  }
}

struct NameCase {
  const char* name;
  const char* bbsLine;
  const char* sysopLine;
  const char* bbsName;
  const char* first;
  const char* last;
};

// Only the outer spaces are trimmed before the split at the first space. "John  Smith" gives
// "John" and " Smith", the second space staying with the last name, and "Mary Ann Smith" gives
// "Mary" and "Ann Smith".
constexpr NameCase kNameCases[] = {
    {"two words", "Example BBS", "John Smith", "Example BBS", "John", "Smith"},
    {"spaces around", "  The  Board  ", "  John Smith  ", "The  Board", "John", "Smith"},
    {"two spaces between", "B", "John  Smith", "B", "John", " Smith"},
    {"one word", "B", "Sysop", "B", "Sysop", ""},
    {"three words", "B", "Mary Ann Smith", "B", "Mary", "Ann Smith"},
    {"empty", "", "", "", "", ""},
};

TEST(DoorConfig, BbsAndSysopNames) {
  for (const NameCase& c : kNameCases) {
    SCOPED_TRACE(c.name);
    FreshDoor fresh;
    TempDir dir;
    door.configFileName = PString(dir.Write(
        "addrex.cfg", std::string(c.bbsLine) + "\r\n" + c.sysopLine + "\r\nLOCAL\r\n0\r\n"));
    EXPECT_EQ(-1, ExitCodeOf([] { ReadDoorConfig(); }));
    EXPECT_EQ(c.bbsName, door.bbsName.str());
    EXPECT_EQ(c.first, door.sysopFirstName.str());
    EXPECT_EQ(c.last, door.sysopLastName.str());
  }
}

TEST(DoorConfig, ReadsOnlyTheFirstFourLines) {
  FreshDoor fresh;
  TempDir dir;
  door.configFileName = PString(
      dir.Write("addrex.cfg", ConfigText("DORINFO.DEF", "9600") + "ignored\r\nexample.org\r\n"));
  EXPECT_EQ(-1, ExitCodeOf([] { ReadDoorConfig(); }));
  EXPECT_EQ(kDropDorinfo, door.dropFileType);
  EXPECT_EQ(9600, door.configBaud);
}

TEST(DoorConfig, MissingFileIsFatal) {
  FreshDoor fresh;
  TempDir dir;
  // The directory is new and nothing is written to it, so the bare name can't be found.
  dir.Enter();
  door.configFileName = "addrex.cfg";
  EXPECT_EQ(1, ExitCodeOf([] { ReadDoorConfig(); }));
  // This message comes from DoorFatal, not ConfigError: it starts on row 2 and has its own sounds
  // and pauses.
  EXPECT_EQ("", Row(1));
  EXPECT_EQ("HEY! Can't Load \"addrex.cfg\", which is the Config File!", Row(2));
  EXPECT_EQ(0x0C, LocalScreen().Cell(1, 2).attr);
  EXPECT_EQ(4, fresh.terminal.bells);  // 800 and 1000 Hz, twice
  EXPECT_EQ((std::vector<int>{100, 100, 100, 100, 1000}), fresh.clock.sleeps);
}

TEST(DoorConfig, ConfigNameIsUsedAsGiven) {
  // A DOS name with a backslash and a different case still finds the file.
  FreshDoor fresh;
  TempDir dir;
  dir.Write("cfg/Addrex.Cfg", ConfigText("DOOR.SYS"));
  // The file was written as cfg/Addrex.Cfg, so both the directory and the file name differ in case
  // from the name given here.
  door.configFileName = PString(dir.path() + "\\CFG\\ADDREX.CFG");
  EXPECT_EQ(-1, ExitCodeOf([] { ReadDoorConfig(); }));
  EXPECT_EQ(kDropDoorSys, door.dropFileType);
}

TEST(DoorConfig, ReadErrorIsARunTimeError) {
  // Reading the process's own memory at offset 0 fails with an I/O error.
  FreshDoor fresh;
  door.configFileName = "/proc/self/mem";
  // The open succeeds and the first ReadLine fails; RunError then ends the program with the error
  // number itself as exit code, unlike the 1 of a rejected configuration.
  EXPECT_EQ(100, ExitCodeOf([] { ReadDoorConfig(); }));
  EXPECT_EQ("Runtime error 100", Row(1));
}

// ReadDoorConfig calls ReadDoorOptions as its last step, so an option overrides what the file set.
// The lower-case letters also show that arguments are upper-cased before they are matched.
TEST(DoorConfig, OptionsAreReadAfterTheFile) {
  FreshDoor fresh;
  TempDir dir;
  door.configFileName = PString(dir.Write("addrex.cfg", ConfigText("DOOR.SYS")));
  fresh.Args({"/l", "/n3", "/dc:\\bbs"});
  EXPECT_EQ(-1, ExitCodeOf([] { ReadDoorConfig(); }));
  EXPECT_EQ(kDropLocal, door.dropFileType);  // /L overrides line 3
  EXPECT_EQ(3, door.nodeNumber);
  EXPECT_EQ("C:\\BBS\\", door.dropFilePath.str());
}

// Arguments and the four fields expected afterwards; a field that no argument touches must keep
// its starting value, except the path, which is cleared first.
struct OptionCase {
  const char* name;
  std::vector<const char*> args;
  const char* dropFilePath;
  std::uint8_t nodeNumber;
  std::uint8_t dropFileType;
  std::uint16_t baudRate;
};

// The command line "addrex" followed by `args`.
void SetOptions(const std::vector<const char*>& args) {
  // The program name takes index 0, because the option loop starts at argument 1.
  std::vector<const char*> argv{"addrex"};
  argv.insert(argv.end(), args.begin(), args.end());
  SetCommandLine(static_cast<int>(argv.size()), argv.data());
}

// Before each case: node 9, type DOOR.SYS, rate 1234, path "OLD\".
const std::vector<OptionCase>& OptionCases() {
  // Numbers are cut to the width of their field: 258 - 256 = 2 in the 8-bit node, and 115200 -
  // 65536 = 49664 in the 16-bit rate. Text that isn't a number gives 0, and "$10" is read as
  // hexadecimal 16. "/" is skipped as too short, "-N2" and "N3" for lacking the slash.
  static const std::vector<OptionCase> cases = {
      {"no arguments", {}, "", 9, kDropDoorSys, 1234},
      {"path upper-cased, backslash added", {"/dc:\\bbs"}, "C:\\BBS\\", 9, kDropDoorSys, 1234},
      {"path ending in a backslash", {"/Dc:\\bbs\\"}, "C:\\BBS\\", 9, kDropDoorSys, 1234},
      {"/D alone", {"/D"}, "\\", 9, kDropDoorSys, 1234},
      {"Linux path", {"/D/srv/bbs/node1"}, "/SRV/BBS/NODE1\\", 9, kDropDoorSys, 1234},
      {"node 2", {"/N2"}, "", 2, kDropDoorSys, 1234},
      {"node 258 keeps the low 8 bits", {"/N258"}, "", 2, kDropDoorSys, 1234},
      {"/N alone", {"/N"}, "", 0, kDropDoorSys, 1234},
      {"/N0", {"/n0"}, "", 0, kDropDoorSys, 1234},
      {"/Nx", {"/Nx"}, "", 0, kDropDoorSys, 1234},
      {"/N hex", {"/n$10"}, "", 16, kDropDoorSys, 1234},
      {"rate", {"/B57600"}, "", 9, kDropDoorSys, 57600},
      {"rate 115200 keeps 16 bits", {"/b115200"}, "", 9, kDropDoorSys, 49664},
      {"rate not a number", {"/Bfast"}, "", 9, kDropDoorSys, 0},
      {"local", {"/L"}, "", 9, kDropLocal, 1234},
      {"local with a value", {"/lany"}, "", 9, kDropLocal, 1234},
      {"later options win", {"/N2", "/Da", "/N5", "/Db"}, "B\\", 5, kDropDoorSys, 1234},
      {"others ignored", {"/H1", "-N2", "2", "/", "/?", "N3", "/X9"}, "", 9, kDropDoorSys, 1234},
  };
  return cases;
}

TEST(DoorOptions, TelnetAndUtf8) {
  struct SwitchCase {
    const char* name;
    std::vector<const char*> args;
    std::uint8_t telnetOption;
    bool callerUtf8;
    // The default lets rows that don't involve /UA leave this value out.
    bool callerUtf8Ask = false;
  };
  // A recognised /U value sets both UTF-8 flags together, so the last one replaces the earlier
  // choice completely: /UA then /U leaves callerUtf8 true and callerUtf8Ask false. "/UAA" matches
  // no value and changes neither.
  const SwitchCase cases[] = {
      {"neither: telnet by the line, no UTF-8", {}, kTelnetByLine, false},
      {"/T alone", {"/T"}, kTelnetOn, false},
      {"/t1", {"/t1"}, kTelnetOn, false},
      {"/T0", {"/T0"}, kTelnetOff, false},
      {"/U alone", {"/U"}, kTelnetByLine, true},
      {"/u1", {"/u1"}, kTelnetByLine, true},
      {"/U then /U0", {"/U", "/U0"}, kTelnetByLine, false},
      {"later /T wins", {"/T0", "/T1", "/T0"}, kTelnetOff, false},
      {"other values ignored", {"/T2", "/Tx", "/U9", "/Uyes", "/UAA"}, kTelnetByLine, false},
      {"/UA asks the terminal", {"/UA"}, kTelnetByLine, false, true},
      {"/ua", {"/ua"}, kTelnetByLine, false, true},
      {"/U then /UA", {"/U", "/UA"}, kTelnetByLine, false, true},
      {"/UA then /U", {"/UA", "/U"}, kTelnetByLine, true, false},
      {"/UA then /U0", {"/UA", "/U0"}, kTelnetByLine, false, false},
  };
  for (const SwitchCase& c : cases) {
    SCOPED_TRACE(c.name);
    // ReadDoorOptions doesn't reset the telnet and UTF-8 fields, so each case needs a new door or
    // it would inherit the switches of the one before.
    FreshDoor fresh;
    SetOptions(c.args);
    ReadDoorOptions();
    EXPECT_EQ(c.telnetOption, door.telnetOption);
    EXPECT_EQ(c.callerUtf8, door.callerUtf8);
    EXPECT_EQ(c.callerUtf8Ask, door.callerUtf8Ask);
  }
}

TEST(DoorOptions, Table) {
  for (const OptionCase& c : OptionCases()) {
    SCOPED_TRACE(c.name);
    FreshDoor fresh;
    SetOptions(c.args);
    // The starting values are neither zero nor what the options in the table set, so a field left
    // alone can be told from one that was cleared or written.
    door.nodeNumber = 9;
    door.dropFileType = kDropDoorSys;
    door.baudRate = 1234;
    // No row expects this path back: even without /D the old one must be gone.
    door.dropFilePath = "OLD\\";
    ReadDoorOptions();
    EXPECT_EQ(c.dropFilePath, door.dropFilePath.str());
    EXPECT_EQ(c.nodeNumber, door.nodeNumber);
    EXPECT_EQ(c.dropFileType, door.dropFileType);
    EXPECT_EQ(c.baudRate, door.baudRate);
  }
}

// The drop files are looked for from the /D folder as the sysop wrote it,
// so that a folder that is not there is named in the logs in the sysop's own
// spelling; dropFilePath stays upper-cased.
TEST(DoorOptions, DropFileDirAsWritten) {
  struct DirCase {
    const char* name;
    std::vector<const char*> args;
    const char* setAfter;  // dropFilePath set by other code afterwards; nullptr: none
    const char* asWritten;
  };
  // The added backslash appears in this spelling too, and "/D" alone gives just a backslash. Of
  // two /D options the last counts, as it does for dropFilePath.
  const DirCase cases[] = {
      {"Linux path", {"/D/srv/Bbs/node1"}, nullptr, "/srv/Bbs/node1\\"},
      {"ending in a backslash", {"/dc:\\bbs\\"}, nullptr, "c:\\bbs\\"},
      {"the last /D", {"/Dfirst", "/d/srv/second"}, nullptr, "/srv/second\\"},
      {"/D alone", {"/D"}, nullptr, "\\"},
      {"no /D", {}, nullptr, ""},
      {"dropFilePath set otherwise", {"/D/srv/bbs"}, "/tmp/node\\", "/tmp/node\\"},
  };
  for (const DirCase& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDoor fresh;
    SetOptions(c.args);
    ReadDoorOptions();
    // Once the path is changed, the upper-cased /D text "/SRV/BBS\" no longer equals it, so the
    // function returns dropFilePath itself.
    if (c.setAfter) door.dropFilePath = c.setAfter;
    EXPECT_EQ(c.asWritten, DropFileDirAsWritten().str());
    // Without such a change the two spellings may differ only in case. A path set by other code
    // may hold lower-case letters, so the comparison is skipped for it.
    if (!c.setAfter) {
      EXPECT_EQ(door.dropFilePath.str(), UpperCase(DropFileDirAsWritten()).str());
    }
  }
}

}  // namespace
