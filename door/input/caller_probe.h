// /UA: the caller's character set found by asking the caller's terminal,
// once, as soon as the line is open and before anything is drawn.
#pragma once

// Longest wait for the terminal's answer (ms); without one the caller gets
// code page 437.
constexpr int kCallerProbeWaitMs = 1000;

// Sends the probe to an ANSI caller: a CR, U+00F1 as UTF-8 (C3 B1, which are
// two glyphs in code page 437), a cursor position request ESC[6n, then a CR
// and ESC[K to erase what it drew. An answer in column 2 means the terminal
// read one character: UTF-8, so callerUtf8 is set and the line sends and
// reads UTF-8 from here on. Column 3 or anything else is code page 437.
// Waits up to kCallerProbeWaitMs, in bounded passes between which signals,
// the sysop's keys (Alt-H hangs up, the others are kept for the key wait)
// and the time are looked at, however fast the caller sends. Only a report
// that comes after the probe is the answer: reports already received are
// dropped. Keys typed before or after the answer stay keys, in order, up to
// CallerLine::kHeldKeysMost read during the wait; later ones are dropped.
// What follows the answer stays on the line. On a socket no key is read past
// the first, as at the key wait: when more keys wait before the answer
// (AnswerBlocked) the wait ends there and they stay for the BBS; when they
// waited before the question, it is not asked. Sets callerProbe. Does nothing without
// callerUtf8Ask, in a local run or for a caller without ANSI (graphicsMode below 3).
void AskCallerTerminal();
