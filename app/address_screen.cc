#include "app/address_screen.h"

#include <string>
#include <string_view>
#include <vector>

#include "door/input/door_read_key.h"
#include "door/input/fossil.h"
#include "door/output/door_output.h"
#include "door/output/pipe_codes.h"
#include "door/session/door_session.h"
#include "platform/files/text_file.h"
#include "platform/process/program_end.h"
#include "text/text_helpers.h"

namespace {

// Code page 437 blocks of the art.
constexpr char kLight = '\xB0';
constexpr char kMedium = '\xB1';
constexpr char kDark = '\xB2';
constexpr char kLowerHalf = '\xDC';
constexpr char kUpperHalf = '\xDF';

std::string Run(char c, int count) {
  return std::string(static_cast<std::size_t>(count), c);
}
std::string Spaces(int count) {
  return Run(' ', count);
}

// The top (lower half blocks) and bottom (upper half blocks) edges share one
// pattern after their leading colour codes.
std::string EdgeLine(char block) {
  return Run(block, 2) + "|04" + Run(block, 1) + "|12" + Run(block, 1) + "|04" + Run(block, 2) +
         " " + Run(block, 3) + " " + Run(block, 2) + " " + Run(block, 1) + " |08" + Run(block, 1) +
         Spaces(47) + Run(block, 1) + " |04" + Run(block, 1) + " " + Run(block, 2) + " " +
         Run(block, 3) + " " + Run(block, 1) + "|12" + Run(block, 1) + "|04" + Run(block, 1) +
         "|12" + Run(block, 1);
}

// A frame side row: one block at each edge with 77 spaces between.
std::string SideLine(char block) {
  return Run(block, 1) + Spaces(77) + Run(block, 1);
}

// "Addrex Version 1.0." with every character but a space behind a colour
// code, light red and red in turn.
PString ProductLine() {
  static constexpr std::string_view kProduct = "Addrex Version 1.0.";
  PString line;
  bool lightRed = true;
  for (char c : kProduct) {
    if (c != ' ') {
      line += lightRed ? "|12" : "|04";
      lightRed = !lightRed;
    }
    line += c;
  }
  return line;
}

// 48 visible characters: label and date in light grey, the names in light
// red and red.
constexpr const char* kCreditsLine =
    "|07Written by |12the |04Addrex |12developers|07 - December 2026";

// The prompt's row; the picture takes rows 1-22 and columns 1-79.
constexpr int kPromptRow = 23;
constexpr int kColumns = 80;

// A UTF-8 caller's terminal is rarely a BBS terminal and may fill the cells
// that nothing is drawn in with its own background, whatever colour is set
// (GNU screen erases so by default): that caller gets every cell of rows
// 1-24 drawn, in black, and no line feed below row 22. Sent to the caller
// only: the sysop's window would wrap at column 80.
bool DrawsEveryCell() {
  return door.callerUtf8 && door.ansiEnabled && !door.localMode;
}

// A row of the frame, and for a caller who gets every cell drawn a black
// space in column 80 too.
void FrameRow(const PString& text) {
  PipeWrite(text);
  if (DrawsEveryCell()) {
    if (door.curBackground != 0) SetBackground(0);
    FossilWrite(" ");
  }
  DoorNewLine();
}

void ReadOrFail(TextFile& file, PString& line) {
  if (int error = file.ReadLine(line)) RunError(error);
}

// The address stands from column 36 of row 8. A row holds it up to column
// 78, inside the frame's right edge (column 79); rows 9-18 below take the
// rest at the same column, clear of the mailbox (columns 2-32) and above the
// product line (row 19).
constexpr int kAddressColumn = 36;
constexpr int kAddressRow = 8;
constexpr int kAddressLastRow = 18;
constexpr int kAddressWidth = 78 - kAddressColumn + 1;
// A row that must break ends after the last "@" or "." in its last columns,
// so that a domain or a name part is not cut in the middle; further left
// such a break would waste too much of the row.
constexpr int kBreakColumns = 14;

// One piece of the address as PipeWrite takes it: a byte shown in one cell,
// a colour code (no cell) or a line end.
struct AddressPiece {
  std::string_view bytes;
  PipeCodeKind kind;
};

// The pieces of `text`, which PipeWrite would get as one text.
void AppendPieces(std::string_view text, std::vector<AddressPiece>& pieces) {
  std::size_t i = 0;
  while (i < text.size()) {
    PipeCodeKind kind = PipeCodeAt(text, i);
    std::size_t length = kind == PipeCodeKind::kNone ? 1 : 3;
    pieces.push_back({text.substr(i, length), kind});
    i += length;
  }
}

// The address from the cursor at (36, 8) and the colour set, as the caller
// reads it: when it does not fit on its row (too long, or a line-end code
// in it), row after row from column 36, through row 18 and cut there.
void WriteAddress(const PString& localPart, const PString& mailDomain) {
  std::vector<AddressPiece> pieces;
  AppendPieces(localPart.view(), pieces);
  AppendPieces("@", pieces);
  AppendPieces(mailDomain.view(), pieces);
  int cells = 0;
  bool lineEnd = false;
  for (const AddressPiece& piece : pieces) {
    if (piece.kind == PipeCodeKind::kNone) ++cells;
    if (piece.kind == PipeCodeKind::kLineEnd) lineEnd = true;
  }
  // Without ANSI nothing is positioned: the address is a line of its own.
  if (!door.ansiEnabled || (cells <= kAddressWidth && !lineEnd)) {
    PipeWrite(localPart);
    PipeWrite("@");
    PipeWriteLine(mailDomain);
    return;
  }

  std::size_t next = 0;
  for (int row = kAddressRow; row <= kAddressLastRow && next < pieces.size(); ++row) {
    // The row ends before the cell that would not fit, or at a line end.
    std::size_t end = next, breakAfter = 0;
    int used = 0;
    while (end < pieces.size() && pieces[end].kind != PipeCodeKind::kLineEnd) {
      if (pieces[end].kind == PipeCodeKind::kNone) {
        if (used == kAddressWidth) break;
        ++used;
        char c = pieces[end].bytes[0];
        if ((c == '@' || c == '.') && used > kAddressWidth - kBreakColumns) breakAfter = end + 1;
      }
      ++end;
    }
    if (end < pieces.size() && pieces[end].kind == PipeCodeKind::kNone && breakAfter != 0)
      end = breakAfter;

    if (row != kAddressRow) DoorGotoXY(kAddressColumn, static_cast<std::uint8_t>(row));
    PString run;
    for (; next < end; ++next) {
      if (pieces[next].kind == PipeCodeKind::kNone) {
        run += pieces[next].bytes;
        continue;
      }
      if (!run.empty()) DoorWrite(run);
      run = PString();
      PipeWrite(PString(pieces[next].bytes));
    }
    if (!run.empty()) DoorWrite(run);
    if (next < pieces.size() && pieces[next].kind == PipeCodeKind::kLineEnd) ++next;
  }
  DoorNewLine();
}

}  // namespace

PString AddressLowerCase(PString text) {
  // The code page 437 capitals and, at the same place, their small letters:
  // Ç ç, Ü ü, É é, Ä ä, Å å, Æ æ, Ö ö, Ñ ñ.
  static constexpr std::string_view kCapitals = "\x80\x9A\x90\x8E\x8F\x92\x99\xA5";
  static constexpr std::string_view kSmall = "\x87\x81\x82\x84\x86\x91\x94\xA4";
  text = LowerCase(text);
  for (std::size_t i = 0; i < text.size(); ++i)
    if (std::size_t at = kCapitals.find(text[i]); at != std::string_view::npos)
      text[i] = kSmall[at];
  return text;
}

void ReplaceChar(PString& text, char fromChar, char toChar) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == fromChar) text[i] = toChar;
}

void DrawFrame() {
  FrameRow(PString("|12|16") + EdgeLine(kLowerHalf));
  FrameRow(PString("|20") + kDark + "|16" + Spaces(77) + "|20" + kDark);
  FrameRow(PString("|04|16") + SideLine(kDark));
  FrameRow(SideLine(kMedium));
  FrameRow(SideLine(kLight));
  for (int row = 6; row <= 15; ++row) FrameRow(Spaces(79));
  FrameRow(PString("|08") + SideLine(kLight));
  FrameRow(SideLine(kLight));
  FrameRow(PString("|04") + SideLine(kLight));
  FrameRow(SideLine(kMedium));
  FrameRow(SideLine(kDark));
  FrameRow(PString("|12|20") + kDark + "|16" + Spaces(77) + "|20" + kDark);
  FrameRow(PString("|16") + EdgeLine(kUpperHalf));
}

void DrawLogo() {
  auto piece = [](int row, const std::string& text) {
    DoorGotoXY(2, static_cast<std::uint8_t>(row));
    PipeWrite(text);
  };
  piece(4, "|16" + Spaces(20) + "|04" + Run(kMedium, 5));
  piece(5, Spaces(4) + "|07" + Run(kDark, 16) + "|04" + Run(kMedium, 5) + "|07" + Run(kDark, 6));
  const std::string mailboxBody = Spaces(3) + Run(kDark, 1) + Run(kMedium, 20) + "|04" +
                                  Run(kMedium, 1) + "|07" + Run(kMedium, 5) + Run(kLight, 1);
  piece(6, mailboxBody);
  piece(7, mailboxBody);
  piece(8, Spaces(3) + Run(kDark, 1) + Run(kMedium, 26) + Run(kLight, 1));
  piece(9, Spaces(3) + Run(kDark, 1) + Run(kLight, 27));
  piece(10, Spaces(10) + "|06" + Run(kLight, 5) + Spaces(4) + Run(kDark, 1) + Run(kMedium, 2) +
                Run(kLight, 1));
  piece(11, Spaces(10) + Run(kLight, 2) + Run(kMedium, 2) + Run(kLight, 1) + Spaces(2) +
                Run(kDark, 1) + Run(kMedium, 2) + Run(kLight, 1));
  piece(12, Spaces(10) + Run(kLight, 1) + Run(kMedium, 4) + Run(kDark, 1) + Run(kMedium, 2) +
                Run(kLight, 1) + Spaces(11) + "|07");
  piece(13, Spaces(10) + "|06" + Run(kDark, 1) + Run(kMedium, 5) + Run(kLight, 1));
  for (int row = 14; row <= 20; ++row)
    piece(row, Spaces(10) + Run(kDark, 1) + Run(kMedium, 3) + Run(kLight, 1));

  DoorGotoXY(29, 19);
  PipeWrite(ProductLine());
  DoorGotoXY(29, 20);
  PipeWrite(kCreditsLine);
}

// For a caller who gets every cell drawn: row 24 in black, reached by cursor
// addressing before the prompt row is drawn. A line feed there would scroll
// a screen of 23 rows (tmux or GNU screen with a status line, a BBS's scroll
// region that keeps its last row) and lose the picture's top row; on such a
// screen the move stops at row 23, and the prompt row drawn next covers it.
void PaintRowBelowPrompt() {
  if (!DrawsEveryCell()) return;
  if (door.curBackground != 0) SetBackground(0);
  FossilWrite(PString("\x1b[") + WordToText(kPromptRow + 1) + ";1H" + Spaces(kColumns));
}

void WaitForKey() {
  PString prompt = CenterText("|07Press |04<|12ENTER|04> |07To continue");
  PipeWrite(prompt);
  if (DrawsEveryCell()) {
    // The prompt row's end in the prompt's black, then the cursor back
    // behind the prompt. The last cell leaves the cursor in column 80 (no
    // line feed), so nothing scrolls.
    int end = VisibleLength(prompt);
    FossilWrite(PString(Spaces(kColumns - end) + "\x1b[") + WordToText(kPromptRow) + ";" +
                WordToText(static_cast<std::uint16_t>(end + 1)) + "H");
  }
  std::uint8_t continueKey = 0;
  DoorReadKey(continueKey);
}

void ShowAddress() {
  TextFile appConfig;
  if (int error = appConfig.Open("addrex.cfg")) RunError(error);
  PString line;
  for (int i = 1; i <= 5; ++i) ReadOrFail(appConfig, line);
  PString mailDomain;
  ReadOrFail(appConfig, mailDomain);
  if (int error = appConfig.Close()) RunError(error);

  // The caller may have chosen the name: its control bytes (ESC, backspace,
  // tab, form feed, ...) are left out, so it never moves the cursor or sends
  // the terminal a command. The domain is the sysop's and stays as written.
  PString localPart = WithoutControlBytes(door.userFullName);
  if (!localPart.empty() && localPart.back() == ' ') localPart.PopBack();
  if (!door.userFullName.empty() && door.userFullName.back() == ' ') door.userFullName.PopBack();
  ReplaceChar(localPart, ' ', '.');
  localPart = AddressLowerCase(localPart);

  DoorClearScreen();
  DrawFrame();
  DrawLogo();
  DoorGotoXY(25, 1);
  PipeWrite("|10");
  PipeWriteLine(door.bbsName);
  DoorGotoXY(36, 7);
  PipeWriteLine("|12Your Email address on this system is: ");
  DoorGotoXY(36, 8);
  PipeWrite("|09");
  WriteAddress(localPart, mailDomain);
  PaintRowBelowPrompt();
  DoorGotoXY(1, kPromptRow);
  WaitForKey();
}
