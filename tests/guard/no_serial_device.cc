// Preloaded into every door that a test starts (LD_PRELOAD): no test ever
// opens a real serial device. An open of /dev/ttyS<n> ends the program at
// once with kSerialGuardExit and a line on standard error, before the device
// is touched, so a test that would reach one fails plainly, also when it
// runs as root and on a build that would open it.
//
// It defines each of open, open64, openat, openat64 under its own name. A
// 32-bit build compiles everything with 64-bit file offsets and time, under
// which <fcntl.h> renames open to open64 and the two would be one symbol;
// nothing here uses an offset or a time, so this file is built without them.
#undef _TIME_BITS
#undef _FILE_OFFSET_BITS
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstring>

namespace {

constexpr int kSerialGuardExit = 86;

void RefuseSerial(const char* path) {
  if (!path || std::strncmp(path, "/dev/ttyS", 9) != 0) return;
  static const char kLine[] = "serial device guard: the door tried to open ";
  (void)!write(STDERR_FILENO, kLine, sizeof kLine - 1);
  (void)!write(STDERR_FILENO, path, std::strlen(path));
  (void)!write(STDERR_FILENO, "\n", 1);
  _exit(kSerialGuardExit);
}

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

mode_t ModeOf(int flags, va_list args) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  RefuseSerial(path);
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeOf(flags, args);
  va_end(args);
  return Next<int (*)(const char*, int, ...)>("open")(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  RefuseSerial(path);
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeOf(flags, args);
  va_end(args);
  return Next<int (*)(const char*, int, ...)>("open64")(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
  RefuseSerial(path);
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeOf(flags, args);
  va_end(args);
  return Next<int (*)(int, const char*, int, ...)>("openat")(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
  RefuseSerial(path);
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeOf(flags, args);
  va_end(args);
  return Next<int (*)(int, const char*, int, ...)>("openat64")(dir, path, flags, mode);
}

// The forms that _FORTIFY_SOURCE calls.
int __open_2(const char* path, int flags) {
  RefuseSerial(path);
  return Next<int (*)(const char*, int)>("__open_2")(path, flags);
}

int __open64_2(const char* path, int flags) {
  RefuseSerial(path);
  return Next<int (*)(const char*, int)>("__open64_2")(path, flags);
}

int __openat_2(int dir, const char* path, int flags) {
  RefuseSerial(path);
  return Next<int (*)(int, const char*, int)>("__openat_2")(dir, path, flags);
}

int __openat64_2(int dir, const char* path, int flags) {
  RefuseSerial(path);
  return Next<int (*)(int, const char*, int)>("__openat64_2")(dir, path, flags);
}

}  // extern "C"
