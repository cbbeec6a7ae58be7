// The drop files that the BBS leaves: DOOR.SYS and DORINFO<node>.DEF.
#pragma once

// Reads the drop file that dropFileType names, or runs the local log-in;
// then converts commPort to 0-based, upper-cases the name fields and turns
// node 0 into 1. A missing file ends the program through DoorFatal.
void ReadDropFile();
void ReadDoorSys();
void ReadDorinfo();
