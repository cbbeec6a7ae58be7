// DOS file names on the Linux file system.
#pragma once

#include <dirent.h>

#include <string>
#include <string_view>

// Backslashes become separators, a leading drive letter and colon is dropped
// (C:\BBS\ names /BBS/), and each path component that does not exist as
// written is matched case-insensitively in its directory (an exact match
// first). Components that match nothing are kept as written, as are those of
// a directory that could not be listed (see UnreadableDirectory).
std::string ResolveDosPath(std::string_view dosName);

// The name of the one file in the DOS directory `dosDir` (empty: the working
// directory) whose name starts with `prefix` and ends with `suffix`, both
// matched without regard to ASCII case, as DOS matches PREFIX*SUFFIX. Empty
// when there is no such file or more than one, or when the directory could
// not be listed; directories do not count.
std::string LoneFileMatching(std::string_view dosDir, std::string_view prefix,
                             std::string_view suffix);

// Why the last ResolveDosPath or LoneFileMatching could not list a directory
// that it had to look in ("the directory /bbs/node1/ could not be read: Value
// too large for defined data type"), or empty when every listing was read. A
// listing that fails is an error of its own: the file may well be there.
const std::string& UnreadableDirectory();

// The working directory from the root, for a sysop who reads it in a log;
// "." when it cannot be had (removed, or longer than the system allows).
std::string WorkingDirectory();
// `path` from the root, for messages and logs that must name the same place
// whatever directory is current later: as it is when it begins with "/",
// else joined to the working directory (as it is when that cannot be had).
std::string FullPath(const std::string& path);

// Tests: `readDir` stands for readdir() (nullptr: the real one).
void SetReadDirForTest(dirent* (*readDir)(DIR*));
