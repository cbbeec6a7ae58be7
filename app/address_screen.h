// The address screen: the caller's e-mail address on this BBS.
#pragma once

#include "text/pstring.h"

// Reads the mail domain (line 6 of addrex.cfg), draws the screen and waits
// for one key.
void ShowAddress();
// Every byte of `text` that is `fromChar` becomes `toChar`.
void ReplaceChar(PString& text, char fromChar, char toChar);
void DrawFrame();
void DrawLogo();
void WaitForKey();
