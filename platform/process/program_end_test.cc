#include "platform/process/program_end.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/terminal/console.h"
#include "tests/fakes/emulation.h"
#include "tests/fakes/fakes.h"
#include "tests/fakes/fd_helpers.h"

namespace {

std::string gRan;
ExitProc gPrevious = nullptr;

void First() {
  gRan += "first ";
  SetExitProc(gPrevious);  // hands over, as the door's exit handler does
}
void Second() {
  gRan += "second ";
}
void Selfish() {
  gRan += "selfish ";
}
void FailsAfterHandingOver() {
  gRan += "fails ";
  SetExitProc(gPrevious);
  RunError(101);
}

std::string Row(int row) {
  std::string text(LocalScreen().RowText(row));
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(ProgramEnd, TheChainRunsOnceThenThePreviousRoutine) {
  struct Case {
    const char* name;
    ExitProc installed;
    const char* ran;
  };
  const Case cases[] = {
      {"hands over", First, "first second "},
      {"does not hand over", Selfish, "selfish "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDoor fresh;
    gRan.clear();
    SetExitProc(Second);
    gPrevious = GetExitProc();
    SetExitProc(c.installed);
    EXPECT_EQ(3, ExitCodeOf([] { Halt(3); }));
    EXPECT_EQ(c.ran, gRan);
    EXPECT_EQ(nullptr, GetExitProc());
    EXPECT_EQ(1, fresh.terminal.restores);
  }
}

TEST(ProgramEnd, RunErrorReportsAfterTheChain) {
  FreshDoor fresh;
  gRan.clear();
  SetExitProc(Second);
  EXPECT_EQ(2, ExitCodeOf([] { RunError(2); }));
  EXPECT_EQ("second ", gRan);
  EXPECT_EQ("Runtime error 2", Row(1));
  EXPECT_EQ(1, fresh.terminal.restores);
}

// A run-time error inside an exit routine ends with its own number and still
// runs the rest of the chain, nothing twice.
TEST(ProgramEnd, AnErrorInsideTheChainFinishesIt) {
  FreshDoor fresh;
  gRan.clear();
  SetExitProc(Second);
  gPrevious = GetExitProc();
  SetExitProc(FailsAfterHandingOver);
  EXPECT_EQ(101, ExitCodeOf([] { Halt(0); }));
  EXPECT_EQ("fails second ", gRan);
  EXPECT_EQ("Runtime error 101", Row(1));
  EXPECT_EQ(1, fresh.terminal.restores);
}

TEST(ProgramEnd, SignalsEndAtTheNextWait) {
  struct Case {
    int signal;
    int code;
  };
  const Case cases[] = {{SIGHUP, 129},  {SIGINT, 130},  {SIGQUIT, 131}, {SIGTERM, 143},
                        {SIGUSR1, 138}, {SIGUSR2, 140}, {SIGALRM, 142}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal);
    FreshDoor fresh;
    gRan.clear();
    InstallSignalHandlers();
    SetExitProc(Second);
    std::raise(c.signal);
    EXPECT_EQ("", gRan);  // nothing happens inside the handler
    EXPECT_EQ(c.code, ExitCodeOf([] { WaitForInput(1); }));
    EXPECT_EQ("second ", gRan);
    EXPECT_EQ(1, fresh.terminal.restores);
    std::signal(c.signal, SIG_DFL);
  }
  std::signal(SIGTSTP, SIG_DFL);
  std::signal(SIGCONT, SIG_DFL);
}

// What the parent left ignored (nohup, a shell's background job) stays so.
TEST(ProgramEnd, ASignalIgnoredAtStartStaysIgnored) {
  FreshDoor fresh;
  std::signal(SIGINT, SIG_IGN);
  InstallSignalHandlers();
  struct sigaction now = {};
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(SIG_IGN, now.sa_handler);
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_NE(SIG_IGN, now.sa_handler);
  EXPECT_NE(SIG_DFL, now.sa_handler);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGTSTP, SIGCONT})
    std::signal(signal, SIG_DFL);
}

// A SIGHUP that comes with the caller's line hung up is that hang-up: it is
// left to the key wait, which ends the run as a carrier loss. With the
// caller still there it ends the run with 129.
TEST(ProgramEnd, SighupWithTheCallerGoneIsTheHangUp) {
  FreshDoor fresh;
  InstallSignalHandlers();
  Platform().line = &fresh.line;
  fresh.line.carrier = false;
  std::raise(SIGHUP);
  EXPECT_EQ(-1, ExitCodeOf([] { WaitForInput(1); }));
  EXPECT_FALSE(EndSignalArrived());
  fresh.line.carrier = true;
  std::raise(SIGHUP);
  EXPECT_EQ(129, ExitCodeOf([] { WaitForInput(1); }));
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGTSTP, SIGCONT})
    std::signal(signal, SIG_DFL);
}

TEST(ProgramEnd, ASignalDuringTheEndIsIgnored) {
  FreshDoor fresh;
  InstallSignalHandlers();
  SetExitProc([] {
    std::raise(SIGTERM);
    CheckPendingSignal();
  });
  EXPECT_EQ(5, ExitCodeOf([] { Halt(5); }));
  std::signal(SIGTERM, SIG_DFL);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitizer = true;
#else
constexpr bool kSanitizer = false;
#endif
#else
constexpr bool kSanitizer = false;
#endif

// A fault of the process itself, and a fault's signal that it raises or
// sends itself (abort), keep the action they had: the process ends by the
// signal (with a core dump where the limits allow one), never in order.
// Only another process's kill ends it in order (end to end, FaultSignal).
TEST(ProgramEnd, AFaultOfItsOwnKeepsItsDefaultAction) {
  struct Case {
    const char* name;
    void (*fault)();
    int signal;
  };
  const Case cases[] = {
      {"a write through a bad pointer",
       [] {
         volatile std::uintptr_t address = 8;
         *reinterpret_cast<volatile int*>(address) = 1;
       },
       SIGSEGV},
      {"abort", [] { std::abort(); }, SIGABRT},
      {"a trap instruction", [] { __builtin_trap(); },
#if defined(__aarch64__)
       SIGTRAP},
#else
       SIGILL},
#endif
      {"raise", [] { std::raise(SIGBUS); }, SIGBUS},
      {"kill of its own", [] { kill(getpid(), SIGFPE); }, SIGFPE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pid_t pid = fork();
    if (pid == 0) {
      rlimit none = {0, 0};
      setrlimit(RLIMIT_CORE, &none);  // no core file left behind
      InstallSignalHandlers();
      c.fault();
      _exit(0);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    if (kSanitizer) {
      // The sanitizer reports the fault and ends the process itself: with an
      // exit code, or by abort() when its options ask for abort_on_error.
      if (WIFEXITED(status)) {
        EXPECT_NE(128 + c.signal, WEXITSTATUS(status));
      } else {
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_TRUE(WTERMSIG(status) == c.signal || WTERMSIG(status) == SIGABRT)
            << WTERMSIG(status);
      }
      continue;
    }
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(c.signal, WTERMSIG(status));
  }
}

// rt_sigqueueinfo as another process calls it: any si_code below zero but
// SI_TKILL, and any si_pid it likes. -1 with errno when the kernel refuses.
long QueueSignal(pid_t pid, int signal, int code, pid_t claimedPid) {
  siginfo_t info = {};
  info.si_signo = signal;
  info.si_code = code;
  info.si_pid = claimedPid;
  info.si_uid = getuid();
  return syscall(SYS_rt_sigqueueinfo, pid, signal, &info);
}

// A fault's signal that another process sends, however it sends it, ends the
// door in order (exit chain, 128 + the signal), whatever pid the sender
// writes in: what tells a sent signal from a fault of the door's own is the
// code that the kernel gives it, not the pid.
TEST(ProgramEnd, AFaultsSignalFromAnotherProcessEndsInOrder) {
  struct Sender {
    const char* name;
    long (*send)(pid_t door, int signal);
  };
  const Sender senders[] = {
      {"kill", [](pid_t door, int signal) -> long { return kill(door, signal); }},
      {"tgkill", [](pid_t door, int signal) { return syscall(SYS_tgkill, door, door, signal); }},
      {"sigqueue",
       [](pid_t door, int signal) { return QueueSignal(door, signal, SI_QUEUE, getpid()); }},
      {"rt_sigqueueinfo with the door's own pid written in",
       [](pid_t door, int signal) { return QueueSignal(door, signal, SI_QUEUE, door); }},
      {"rt_sigqueueinfo as a message queue's, the door's pid written in",
       [](pid_t door, int signal) { return QueueSignal(door, signal, SI_MESGQ, door); }},
      {"rt_sigqueueinfo as asynchronous I/O's",
       [](pid_t door, int signal) { return QueueSignal(door, signal, SI_ASYNCIO, door); }},
  };
  // qemu-user cannot hold these four: sent while the door has its signals
  // held (between sigprocmask and ppoll), SIGSEGV and SIGBUS are lost and
  // SIGFPE and SIGILL bring the emulator down. Under it only the other two
  // are sent; on the machine itself all six are.
  const bool emulated = Emulator() != nullptr;
  if (emulated)
    RecordProperty("emulation", "SIGSEGV, SIGBUS, SIGFPE and SIGILL are not sent under qemu-user");
  for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT})
    for (const Sender& sender : senders) {
      if (emulated && signal != SIGTRAP && signal != SIGABRT) continue;
      SCOPED_TRACE(testing::Message() << sender.name << ", signal " << signal);
      int ready[2];
      ASSERT_EQ(0, pipe(ready));
      pid_t pid = fork();
      if (pid == 0) {
        rlimit none = {0, 0};
        setrlimit(RLIMIT_CORE, &none);  // no core file left behind, should it die raw
        close(ready[0]);
        FreshDoor fresh;
        gRan.clear();
        InstallSignalHandlers();
        SetExitProc(Second);
        WriteAll(ready[1], "r");
        int never[2];
        if (pipe(never) != 0) _exit(2);
        int code = ExitCodeOf([&] { WaitReadableOrEnd(never[0]); });
        // The exit chain ran: its routine says so in the exit code's place.
        _exit(gRan == "second " ? code : 3);
      }
      ASSERT_GT(pid, 0);
      close(ready[1]);
      EXPECT_EQ("r", ReadBytes(ready[0], 1, 60000));  // the handlers are in
      close(ready[0]);
      EXPECT_EQ(0, sender.send(pid, signal));
      int status = 0;
      ASSERT_EQ(pid, waitpid(pid, &status, 0));
      ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
      EXPECT_EQ(128 + signal, WEXITSTATUS(status));
    }
}

// Where the kernel keeps the sender's pid true: it refuses another process
// the codes of kill and tgkill and every code above zero (a fault's), so no
// sender can pass for the door's own raise() or for a fault.
TEST(ProgramEnd, NoOtherProcessCanSendAFaultsOwnCode) {
  pid_t pid = fork();
  if (pid == 0) {
    pause();
    _exit(0);
  }
  ASSERT_GT(pid, 0);
  const int codes[] = {SI_TKILL, SI_USER, SEGV_MAPERR, SI_KERNEL};
  for (int code : codes) {
    SCOPED_TRACE(code);
    errno = 0;
    EXPECT_EQ(-1, QueueSignal(pid, SIGSEGV, code, pid));
    EXPECT_EQ(EPERM, errno);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace
