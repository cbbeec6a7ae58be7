// The address screen: the caller's e-mail address on this BBS.
#pragma once

#include "text/pstring.h"

// Reads the mail domain (line 6 of addrex.cfg), draws the screen and waits
// for one key.
void ShowAddress();
// Every byte of `text` that is `fromChar` becomes `toChar`.
void ReplaceChar(PString& text, char fromChar, char toChar);
// The address's lower case: A-Z and the code page 437 capitals with a small
// letter there (Ç Ü É Ä Å Æ Ö Ñ) become small letters; every other byte stays.
PString AddressLowerCase(PString text);
void DrawFrame();
void DrawLogo();
void WaitForKey();
