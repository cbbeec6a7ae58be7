// Placeholder until the sysop chat lands.
#include "door/input/sysop_chat.h"
void SysopChat() {}
