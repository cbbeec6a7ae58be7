#include "door/input/sysop_chat.h"

#include <cstdint>

#include "door/input/door_read_key.h"
#include "door/output/door_output.h"
#include "door/output/pipe_codes.h"
#include "door/session/door_session.h"
#include "platform/terminal/console.h"

namespace {

constexpr std::uint8_t kSysopColor = 9;    // light blue
constexpr std::uint8_t kCallerColor = 12;  // light red
constexpr std::uint8_t kEsc = 27;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kSpace = 32;
// A partial word is moved to the next line only when it is this short.
constexpr std::size_t kLongestMovedWord = 20;
// Keys echoed between two sends of the echo. Output goes out before each
// wait for a key, but a caller who floods the chat leaves no wait: without
// this the echo would pile up unsent (memory growing, no echo at all) until
// the flood stopped.
constexpr int kKeysPerSend = 256;

PString Byte(std::uint8_t b) {
  return PString::OfChar(static_cast<char>(b));
}

}  // namespace

void SysopChat() {
  SetBackground(0);
  DoorNewLine();
  PipeWriteLine("|01[|09You are now in CHAT, ALT-C quits|01]");
  SetForeground(kSysopColor);
  bool lastSideRemote = false;
  PString partialWord;
  int wordStartColumn = 0;  // column after the last space on this line; 0: none
  int keysUnsent = 0;

  for (;;) {
    std::uint8_t key = 0;
    DoorReadKey(key);
    if (key == kEsc || door.chatEndRequested) break;
    if (++keysUnsent == kKeysPerSend) {
      keysUnsent = 0;
      UpdateOutputs();
    }

    // The colour goes out only when the typing side changes.
    if (door.lastKeyRemote != lastSideRemote)
      SetForeground(door.lastKeyRemote ? kCallerColor : kSysopColor);
    lastSideRemote = door.lastKeyRemote;

    DoorWrite(Byte(key));
    if (key == kBackspace) {
      // With the echoed 8, erases the character left of the cursor.
      DoorWrite(PString(" ") + static_cast<char>(kBackspace));
      partialWord.PopBack();
    }
    if (key == kEnter) {
      DoorWrite(Byte(10));  // with the echoed 13, a new line
      wordStartColumn = 0;
      partialWord = PString();
    }
    if (key != kSpace && key != kBackspace && key != kEnter) partialWord += static_cast<char>(key);
    if (key == kSpace) {
      wordStartColumn = CursorX();  // where the next word starts
      partialWord = PString();
    }

    // Word wrap when the cursor stands in column 79 or 80.
    if (CursorX() > 78 && !partialWord.empty() && partialWord.size() <= kLongestMovedWord) {
      if (wordStartColumn == 0) {
        // No space on this line: what is shown stays; the next line begins.
        DoorNewLine();
        partialWord = PString();
      } else {
        // Erase the partial word from the end of the line, then write it
        // again at the start of the next one; typing goes on after it.
        while (CursorX() > wordStartColumn) DoorWrite(PString("\b \b"));
        DoorNewLine();
        DoorWrite(partialWord);
      }
    }
    if (door.chatEndRequested) break;
  }

  door.chatEndRequested = false;
  if (!partialWord.empty()) DoorNewLine();
  PipeWriteLine("|13Chat with ya later..");
  // The closing text left colour 13; its code goes out once more.
  SetForeground(door.curForeground);
}
