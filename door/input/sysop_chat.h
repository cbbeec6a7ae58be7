// The sysop chat: both sides type into one shared screen.
#pragma once

void SysopChat();
