// DOS file names on the Linux file system.
#pragma once

#include <string>
#include <string_view>

// Backslashes become separators, a leading drive letter and colon is dropped
// (C:\BBS\ names /BBS/), and each path component that does not exist as
// written is matched case-insensitively in its directory (an exact match
// first). Components that match nothing are kept as written.
std::string ResolveDosPath(std::string_view dosName);

// The name of the one file in the DOS directory `dosDir` (empty: the working
// directory) whose name starts with `prefix` and ends with `suffix`, both
// matched without regard to ASCII case, as DOS matches PREFIX*SUFFIX. Empty
// when there is no such file or more than one; directories do not count.
std::string LoneFileMatching(std::string_view dosDir, std::string_view prefix,
                             std::string_view suffix);
