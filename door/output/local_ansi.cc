// Placeholder until the local ANSI interpreter lands.
#include "door/output/local_ansi.h"
#include "platform/console.h"
void LocalAnsiWrite(const PString& text) { ConsoleWrite(text); }
void LocalAnsiChar(std::uint8_t byte) { ConsoleWrite(PString::OfChar(static_cast<char>(byte))); }
void LocalAnsiCommand(std::uint8_t) {}
