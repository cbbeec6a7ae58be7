// Code page 437, the PC's character set, as Unicode: the glyph table that the
// terminal presenter draws with and that the keyboard maps typed characters
// back through.
#pragma once

#include <cstdint>
#include <string>

// The Unicode code point of the glyph the PC shows for `byte`. Control bytes
// have glyphs too (0x01 is a smiling face, 0x7F a house); 0x00 is blank.
char32_t Cp437Glyph(std::uint8_t byte);
// Appends the glyph of `byte` to `out` in UTF-8.
void AppendCp437Utf8(std::uint8_t byte, std::string& out);
// The byte 0x80-0xFF whose glyph is `codePoint`, or -1 when there is none.
// Only the upper half is looked up: a key that types a glyph of the lower half
// would otherwise arrive as a control key.
int Cp437UpperByteOf(char32_t codePoint);
// Appends `codePoint` to `out` in UTF-8.
void AppendUtf8(char32_t codePoint, std::string& out);
