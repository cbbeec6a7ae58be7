// Placeholder until the configuration reader lands.
#include "door/session/door_config.h"
void ReadDoorConfig() { ReadDoorOptions(); }
void ReadDoorOptions() {}
