// The local log-in: with drop-file type LOCAL the sysop types the name to use.
#pragma once

void LocalLogin();
