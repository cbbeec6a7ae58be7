// Placeholder until the terminal presenter lands: headless.
#include "platform/local_terminal.h"
Terminal* OpenLocalTerminal() { return nullptr; }
Keyboard* OpenLocalKeyboard() { return nullptr; }
