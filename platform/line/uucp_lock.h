// UUCP lock files, by which getty, mgetty, minicom, uucp and modem
// emulators take a serial port: LCK..<device> in the lock directory,
// holding the owner's process id as ten characters and a newline. <device>
// is the base name of the device after symlinks (LCK..ttyUSB0 for
// /dev/serial/by-id/usb-...).
#pragma once

#include <sys/types.h>

#include <string>

// The lock directory: $ADDREX_LOCK_DIR when set and not empty (tests, and a
// system that keeps its locks elsewhere), else /var/lock.
std::string LockDirectory();
// The lock file of `device` in `directory`: LCK.. and the base name of the
// device after symlinks (of the path as written when it cannot be resolved).
std::string LockFilePath(const std::string& directory, const std::string& device);
// The process id a lock file's text holds: ten characters (leading spaces)
// and a newline, as uucp writes it; spaces around the number are allowed.
// 0 when the text holds no process id.
pid_t LockHolder(const std::string& text);

// What came of taking the lock of a port's device.
enum class PortLockResult {
  kTaken,           // the door holds the lock now
  kHeldByAncestor,  // held by a process that started the door (the BBS
                    // that has the port and the call): no bar, no lock
  kHeldByOther,     // held by another live process: keep off the port
  kCannotWrite,     // no lock held and the directory takes none from the
                    // door: it goes on without one
};

// A lock the door may hold on one device.
class PortLock {
 public:
  PortLock() = default;
  PortLock(const PortLock&) = delete;
  PortLock& operator=(const PortLock&) = delete;
  ~PortLock() { Release(); }

  // Takes the lock of `device` in `directory`. A lock of a running program
  // under the name of the device as written (a symlink's own name, as
  // minicom writes it) keeps the door off too; it is never taken or
  // removed. A lock whose holder is no
  // longer running (or that holds no process id) is stale and replaced. A
  // new lock is written to a file of its own (O_EXCL, mode 0644, never
  // through a symlink) and linked to its name, so that no other process
  // ever sees it half written. After kHeldByOther `holder` is its process
  // id; `path` is the lock file's path for every result; after kCannotWrite
  // `why` says what failed.
  PortLockResult Take(const std::string& directory, const std::string& device, pid_t& holder,
                      std::string& why);
  // Removes the lock when the door holds it and it still holds the door's
  // process id. Safe to call at any time, also from the exit chain.
  void Release();
  bool Held() const { return held_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool held_ = false;
};

// True when process `pid` is running (a zombie does not count).
bool ProcessRunning(pid_t pid);
// True when process `pid` is the door's parent, its parent's parent, and so
// on up to init.
bool IsAncestor(pid_t pid);
