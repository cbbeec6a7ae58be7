// DOS file names on the Linux file system.
#pragma once

#include <string>
#include <string_view>

// Backslashes become separators, a leading drive letter and colon is dropped
// (C:\BBS\ names /BBS/), and each path component that does not exist as
// written is matched case-insensitively in its directory (an exact match
// first). Components that match nothing are kept as written.
std::string ResolveDosPath(std::string_view dosName);
