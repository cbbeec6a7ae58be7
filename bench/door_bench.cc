// Measures a door run as a BBS sees it and prints every figure beside a
// reference measured in the same run: time until a socket caller has the
// whole address screen, write system calls on the caller's line, peak
// memory, processor time and wake-ups while waiting for a key (headless and
// with a sysop's screen on a pseudo-terminal), how fast a caller's flood of
// telnet commands is drained and how soon SIGTERM ends the door during one
// (and during a telnet flood while /UA waits for the terminal), and many nodes
// at once.
//
// Every process, the door and each `cat` reference alike, is started the
// same way: fork and exec of the program itself, no shell in between, the
// caller's socket put on its descriptor in the child.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

std::string gBinary = "build-bench/addrex";
std::string gCat = "/bin/cat";
std::string gRoot;
int gRuns = 5;
int gIdleSeconds = 20;
int gNodes = 255;
int gNodeRuns = 3;
bool gLaunchOnly = false;
bool gFloodOnly = false;

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// A node directory with addrex.cfg and a DOOR.SYS for a remote ANSI caller.
std::string MakeNode(int node) {
  std::string dir = gRoot + "/node" + std::to_string(node);
  mkdir(dir.c_str(), 0755);
  std::ofstream(dir + "/addrex.cfg") << "Bench BBS\nSam Sysop\nDOOR.SYS\n0\n\nbench-bbs.org\n";
  std::ofstream sys(dir + "/door.sys");
  const char* lines[] = {"COM1:",       "38400",    "8",        "1",  "38400",
                         "Y",           "Y",        "Y",        "Y",  "Jane Caller",
                         "Springfield", "555-0100", "555-0100", "",   "30",
                         "1",           "12/16/26", "3600",     "60", "GR"};
  for (const char* l : lines) sys << l << "\r\n";
  return dir;
}

// How a process is started: its arguments, the descriptor that gets the
// caller's end of a new socketpair (3 for the door's /H3, 0 or 1 for `cat`),
// and whether standard input and output are a pseudo-terminal (a sysop's
// screen) instead of /dev/null.
struct Start {
  std::vector<std::string> argv;
  int socketFd = 3;
  bool sysopScreen = false;
  int rcvbuf = 0;
};

struct Proc {
  pid_t pid = -1;
  int caller = -1;  // the caller's end of the socket
  int screen = -1;  // the sysop's end of the pseudo-terminal, or -1
  std::string received;
};

Proc Launch(const std::string& dir, const Start& how) {
  int sv[2];
  // Close-on-exec, so that no other process holds this call open; dup2
  // below gives the child its own copy without the flag.
  socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv);
  if (how.rcvbuf > 0) setsockopt(sv[1], SOL_SOCKET, SO_RCVBUF, &how.rcvbuf, sizeof how.rcvbuf);
  int master = -1, slave = -1;
  if (how.sysopScreen) {
    winsize ws = {25, 80, 0, 0};
    openpty(&master, &slave, nullptr, nullptr, &ws);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
  }
  // Everything the child needs is made before fork, so the child only
  // moves descriptors and execs.
  std::vector<char*> args;
  std::vector<std::string> argv = how.argv;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
  Proc p;
  p.pid = fork();
  if (p.pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    int in = how.sysopScreen ? slave : devnull;
    int out = how.sysopScreen ? slave : devnull;
    dup2(in, 0);
    dup2(out, 1);
    dup2(devnull, 2);
    if (sv[0] == how.socketFd)
      fcntl(sv[0], F_SETFD, 0);  // dup2 onto itself would leave close-on-exec set
    else
      dup2(sv[0], how.socketFd);
    execve(args[0], args.data(), environ);
    _exit(127);
  }
  close(devnull);
  close(sv[0]);
  if (slave >= 0) close(slave);
  p.caller = sv[1];
  p.screen = master;
  return p;
}

Start DoorLaunch(const std::string& dir, int node, bool sysopScreen = false) {
  return {{gBinary, "/D" + dir, "/N" + std::to_string(node), "/H3"}, 3, sysopScreen};
}
Start CatSending(const std::string& file) {
  return {{gCat, file}, 1, false};
}
Start CatBlocked(bool sysopScreen = false) {
  return {{gCat}, 0, sysopScreen};
}

// Reads whatever the pseudo-terminal holds, without waiting.
void DrainScreen(Proc& p) {
  if (p.screen < 0) return;
  char buf[65536];
  pollfd f{p.screen, POLLIN, 0};
  while (poll(&f, 1, 0) > 0 && (f.revents & POLLIN) && read(p.screen, buf, sizeof buf) > 0) {
  }
}

// Reads from the caller's end until `marker` has arrived (or the far end is
// closed, or `timeout` seconds pass), keeping a sysop's screen drained. True
// when the marker came.
bool ReadUntil(Proc& p, const std::string& marker, double timeout = 10) {
  double end = Now() + timeout;
  char buf[65536];
  while (p.received.find(marker) == std::string::npos) {
    pollfd f[2] = {{p.caller, POLLIN, 0}, {p.screen, POLLIN, 0}};
    int left = static_cast<int>((end - Now()) * 1000);
    if (left <= 0 || poll(f, p.screen >= 0 ? 2 : 1, left) <= 0) return false;
    if (p.screen >= 0 && (f[1].revents & POLLIN)) DrainScreen(p);
    if (!(f[0].revents & (POLLIN | POLLHUP))) continue;
    ssize_t n = read(p.caller, buf, sizeof buf);
    if (n <= 0) return p.received.find(marker) != std::string::npos;
    p.received.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

// Sends a key (a reference just loses its caller), waits for the end and
// returns the child's resource use.
rusage Finish(Proc& p, bool key = true) {
  if (key && write(p.caller, "\r", 1) != 1) kill(p.pid, SIGTERM);
  if (!key) close(p.caller);
  rusage use{};
  int status = 0;
  if (p.screen < 0) wait4(p.pid, &status, 0, &use);
  while (p.screen >= 0) {
    DrainScreen(p);
    pid_t done = wait4(p.pid, &status, WNOHANG, &use);
    if (done == p.pid || done < 0) break;
    pollfd f{p.screen, POLLIN, 0};
    poll(&f, 1, 20);
  }
  if (key) close(p.caller);
  if (p.screen >= 0) close(p.screen);
  return use;
}

const std::string kScreenEnd = "To continue";

// The caller's bytes of one run, up to the end of the prompt.
std::string ScreenBytes() {
  std::string dir = MakeNode(1);
  Proc d = Launch(dir, DoorLaunch(dir, 1));
  ReadUntil(d, kScreenEnd);
  Finish(d);
  return d.received.substr(0, d.received.find(kScreenEnd) + kScreenEnd.size());
}

// Processor time (ns on a core) and voluntary context switches (each one a
// sleep, so the count of wake-ups) of a process so far.
struct Use {
  long long cpuNs = 0;
  long long sleeps = 0;
};

Use UseOf(pid_t pid) {
  Use u;
  std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
  sched >> u.cpuNs;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) u.sleeps = std::atoll(line.c_str() + 24);
  return u;
}

long PssKb(pid_t pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  long value;
  std::string unit;
  while (rollup >> key) {
    if (key == "Pss:") {
      rollup >> value >> unit;
      return value;
    }
    rollup.ignore(1 << 20, '\n');
  }
  return 0;
}

std::string Fmt(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

std::string Ratio(double value, double reference) {
  if (reference <= 0) return value <= 0 ? "both 0" : "-";
  return Fmt("%.2fx", value / reference);
}

int gMissed = 0;

void Row(const std::string& what, const std::string& value, const std::string& reference,
         const std::string& ratio, const std::string& goal, bool met) {
  std::printf("| %-60s | %10s | %24s | %7s | %-24s | %-4s |\n", what.c_str(), value.c_str(),
              reference.c_str(), ratio.c_str(), goal.c_str(), met ? "met" : "NOT");
  if (!met) ++gMissed;
}

void ProgramSize() {
  struct stat door = {}, cat = {};
  stat(gBinary.c_str(), &door);
  stat(gCat.c_str(), &cat);
  double kb = door.st_size / 1024.0, catKb = cat.st_size / 1024.0;
  Row("program file size (KB)", Fmt("%.0f", kb), Fmt("cat: %.0f", catKb), Ratio(kb, catKb),
      "(reported)", true);
}

// Launch until the caller has the whole screen, against `cat` of the same
// bytes to the same kind of socket.
void ScreenTime(const std::string& screen) {
  std::string file = gRoot + "/screen.ans";
  std::ofstream(file, std::ios::binary) << screen;
  std::vector<double> door, cat;
  std::string dir = MakeNode(1);
  for (int run = 0; run < gRuns; ++run) {
    double t0 = Now();
    Proc d = Launch(dir, DoorLaunch(dir, 1));
    ReadUntil(d, kScreenEnd);
    door.push_back((Now() - t0) * 1000);
    Finish(d);
    t0 = Now();
    Proc c = Launch(dir, CatSending(file));
    ReadUntil(c, kScreenEnd);
    cat.push_back((Now() - t0) * 1000);
    Finish(c, false);
  }
  double r = Median(door) / Median(cat);
  Row("launch to whole screen at the caller (ms)", Fmt("%.2f", Median(door)),
      Fmt("cat: %.2f", Median(cat)), Ratio(Median(door), Median(cat)), "at most 1.1x cat",
      r <= 1.1);
}

// write-family system calls on the caller's descriptor, counted by strace up
// to the program's close of it: a descriptor opened after that (the system
// log's socket) may get the same number.
int CountWrites(Start how, const std::string& dir) {
  std::string trace = gRoot + "/trace.txt";
  int lineFd = how.socketFd;
  std::string strace = "/usr/bin/strace";
  std::vector<std::string> traced = {strace,
                                     "-f",
                                     "-qq",
                                     "-o",
                                     trace,
                                     "-e",
                                     "trace=write,writev,send,sendto,sendmsg,pwrite64,close"};
  traced.insert(traced.end(), how.argv.begin(), how.argv.end());
  how.argv = traced;
  Proc p = Launch(dir, how);
  ReadUntil(p, kScreenEnd);
  Finish(p, lineFd == 3);
  std::ifstream in(trace);
  std::string line;
  int count = 0;
  std::string fd = std::to_string(lineFd) + ",";
  std::string closed = "close(" + std::to_string(lineFd) + ")";
  while (std::getline(in, line)) {
    if (line.find(closed) != std::string::npos) break;
    std::size_t open = line.find('(');
    if (open != std::string::npos && line.compare(open + 1, fd.size(), fd) == 0) ++count;
  }
  return count;
}

void WriteCalls() {
  if (access("/usr/bin/strace", X_OK) != 0) {
    Row("write system calls on the caller's line", "n/a", "strace missing", "-", "at most 10",
        true);
    return;
  }
  std::string dir = MakeNode(1);
  std::string file = gRoot + "/screen.ans";
  std::vector<double> door, cat;
  for (int run = 0; run < 3; ++run) {
    door.push_back(CountWrites(DoorLaunch(dir, 1), dir));
    cat.push_back(CountWrites(CatSending(file), dir));
  }
  Row("write system calls on the caller's line", Fmt("%.0f", Median(door)),
      Fmt("cat: %.0f", Median(cat)), Ratio(Median(door), Median(cat)), "at most 10",
      Median(door) <= 10);
}

double CpuMs(const rusage& use) {
  return (use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1e3 +
         (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e3;
}

void PeakMemory() {
  std::vector<double> door, cat, doorCpu, catCpu;
  std::string file = gRoot + "/screen.ans";
  std::string dir = MakeNode(1);
  for (int run = 0; run < gRuns; ++run) {
    Proc d = Launch(dir, DoorLaunch(dir, 1));
    ReadUntil(d, kScreenEnd);
    rusage use = Finish(d);
    door.push_back(use.ru_maxrss / 1024.0);
    doorCpu.push_back(CpuMs(use));
    Proc c = Launch(dir, CatSending(file));
    ReadUntil(c, kScreenEnd);
    use = Finish(c, false);
    cat.push_back(use.ru_maxrss / 1024.0);
    catCpu.push_back(CpuMs(use));
  }
  Row("processor time of one whole run (ms)", Fmt("%.2f", Median(doorCpu)),
      Fmt("cat: %.2f", Median(catCpu)), Ratio(Median(doorCpu), Median(catCpu)), "(reported)", true);
  Row("peak resident memory of one run (MB)", Fmt("%.2f", Median(door)),
      Fmt("cat: %.2f", Median(cat)), Ratio(Median(door), Median(cat)), "at most 2 MB",
      Median(door) <= 2.0);
}

// IAC NOP, again and again: the telnet command a flooding caller sends.
std::string NopChunk() {
  std::string chunk;
  while (chunk.size() < 65536) chunk += "\xff\xf1";
  return chunk;
}

// Sends `total` bytes of `chunk`, repeated, into `fd` (blocking).
void SendRepeated(int fd, const std::string& chunk, std::size_t total) {
  std::size_t offset = 0;
  for (std::size_t sent = 0; sent < total;) {
    std::size_t size = std::min(chunk.size() - offset, total - sent);
    ssize_t n = write(fd, chunk.data() + offset, size);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
    offset = (offset + static_cast<std::size_t>(n)) % chunk.size();
  }
}

// The door taking a flood of telnet commands off its socket, against `cat`
// reading the same bytes from the same kind of socket into /dev/null: the
// bytes over the time from the first byte sent until the process has ended
// (the door on the Enter that follows the flood, `cat` at the end of its
// input).
void TelnetDrain() {
  constexpr std::size_t kBytes = 64u << 20;
  const std::string chunk = NopChunk();
  std::vector<double> door, cat;
  std::string dir = MakeNode(1);
  for (int run = 0; run < gRuns; ++run) {
    Proc d = Launch(dir, DoorLaunch(dir, 1));
    ReadUntil(d, kScreenEnd);
    double t0 = Now();
    SendRepeated(d.caller, chunk, kBytes);
    SendRepeated(d.caller, "\r", 1);
    waitpid(d.pid, nullptr, 0);
    door.push_back(kBytes / 1e6 / (Now() - t0));
    close(d.caller);
    Proc c = Launch(dir, CatBlocked());
    t0 = Now();
    SendRepeated(c.caller, chunk, kBytes);
    shutdown(c.caller, SHUT_WR);
    waitpid(c.pid, nullptr, 0);
    cat.push_back(kBytes / 1e6 / (Now() - t0));
    close(c.caller);
  }
  Row("telnet commands drained on a socketpair (MB/s)", Fmt("%.0f", Median(door)),
      Fmt("cat: %.0f", Median(cat)), Ratio(Median(door), Median(cat)), "at least 50 MB/s",
      Median(door) >= 50);
}

// Floods `p`'s socket with IAC NOP as fast as it takes it, sends SIGTERM
// once the flood is at full speed and returns the ms until the process has
// ended.
double TermUnderFlood(Proc& p) {
  std::atomic<bool> stop{false};
  const std::string chunk = NopChunk();
  std::thread flooder([&] {
    std::size_t offset = 0;
    while (!stop) {
      pollfd f{p.caller, POLLOUT, 0};
      if (poll(&f, 1, 50) <= 0) continue;
      ssize_t n =
          send(p.caller, chunk.data() + offset, chunk.size() - offset, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n < 0 && errno != EAGAIN && errno != EINTR) break;
      if (n > 0) offset = (offset + static_cast<std::size_t>(n)) % chunk.size();
    }
  });
  usleep(300000);
  double t0 = Now();
  kill(p.pid, SIGTERM);
  waitpid(p.pid, nullptr, 0);
  double ms = (Now() - t0) * 1000;
  stop = true;
  flooder.join();
  close(p.caller);
  return ms;
}

// SIGTERM to a door waiting for a key while its caller floods the line with
// telnet commands, against `cat` reading the same flood from the same kind of
// socket.
void SigtermUnderFlood() {
  std::vector<double> door, cat;
  std::string dir = MakeNode(1);
  for (int run = 0; run < gRuns; ++run) {
    Proc d = Launch(dir, DoorLaunch(dir, 1));
    ReadUntil(d, kScreenEnd);
    door.push_back(TermUnderFlood(d));
    Proc c = Launch(dir, CatBlocked());
    cat.push_back(TermUnderFlood(c));
  }
  Row("SIGTERM to exit during a full-speed telnet flood (ms)", Fmt("%.2f", Median(door)),
      Fmt("cat: %.2f", Median(cat)), Ratio(Median(door), Median(cat)), "below 100 ms",
      Median(door) < 100);
}

// SIGTERM to a door that waits for the /UA answer while its caller floods
// the line with telnet commands, against `cat` reading the same flood. On a
// socket the wait leaves keys for the BBS and ends at the second one, so a
// telnet flood is what keeps the door reading in it. The flood runs 300 ms
// of the probe's one-second wait before the signal.
void SigtermUnderProbeFlood() {
  std::vector<double> door, cat;
  std::string dir = MakeNode(1);
  for (int run = 0; run < gRuns; ++run) {
    Start how = DoorLaunch(dir, 1);
    how.argv.push_back("/UA");
    Proc d = Launch(dir, how);
    ReadUntil(d, "\x1b[6n");
    door.push_back(TermUnderFlood(d));
    Proc c = Launch(dir, CatBlocked());
    cat.push_back(TermUnderFlood(c));
  }
  Row("SIGTERM to exit during a telnet flood while /UA waits (ms)", Fmt("%.2f", Median(door)),
      Fmt("cat: %.2f", Median(cat)), Ratio(Median(door), Median(cat)), "below 100 ms",
      Median(door) < 100);
}

// Doors waiting for a key beside `cat`s blocked on the same kind of socket,
// headless and with a sysop's screen, all measured over one window.
void Idle() {
  constexpr int kEach = 3;
  std::string dir = MakeNode(1);
  struct Group {
    const char* what;
    bool door, screen;
    std::vector<Proc> procs;
    std::vector<Use> before;
  };
  std::vector<Group> groups = {{"door headless", true, false, {}, {}},
                               {"cat headless", false, false, {}, {}},
                               {"door with a sysop's screen", true, true, {}, {}},
                               {"cat with a sysop's screen", false, true, {}, {}}};
  for (Group& g : groups)
    for (int i = 0; i < kEach; ++i) {
      g.procs.push_back(Launch(dir, g.door ? DoorLaunch(dir, 1, g.screen) : CatBlocked(g.screen)));
      if (g.door) ReadUntil(g.procs.back(), kScreenEnd);
    }
  usleep(1000000);  // start-up is over
  for (Group& g : groups) {
    for (Proc& p : g.procs) DrainScreen(p);
    for (Proc& p : g.procs) g.before.push_back(UseOf(p.pid));
  }
  double t0 = Now();
  usleep(static_cast<useconds_t>(gIdleSeconds) * 1000000);
  double window = Now() - t0;
  std::vector<double> cpu[4], wakes[4];
  for (int gi = 0; gi < 4; ++gi) {
    Group& g = groups[gi];
    for (int i = 0; i < kEach; ++i) {
      Use after = UseOf(g.procs[i].pid);
      cpu[gi].push_back(100.0 * (after.cpuNs - g.before[i].cpuNs) / 1e9 / window);
      wakes[gi].push_back(60.0 * (after.sleeps - g.before[i].sleeps) / window);
    }
    for (Proc& p : g.procs) Finish(p, g.door);
  }
  for (int screen = 0; screen < 2; ++screen) {
    int d = screen * 2, c = d + 1;
    std::string how = screen ? ", sysop's screen" : ", headless";
    Row("CPU while waiting for a key (% of a core)" + how, Fmt("%.5f", Median(cpu[d])),
        Fmt("cat blocked: %.5f", Median(cpu[c])), Ratio(Median(cpu[d]), Median(cpu[c])),
        "below 0.01 %", Median(cpu[d]) < 0.01);
    Row("wake-ups per minute while waiting" + how, Fmt("%.2f", Median(wakes[d])),
        Fmt("cat blocked: %.2f", Median(wakes[c])), Ratio(Median(wakes[d]), Median(wakes[c])),
        "at most 1", Median(wakes[d]) <= 1.0);
  }
}

// gNodes doors at once, each with its own node directory and socket caller,
// against as many `cat`s; the doors are then left waiting for a window.
void ManyNodes() {
  std::vector<double> wall, catWall, pss, catPss;
  double waitCpu = 0, catWaitCpu = 0;
  std::string file = gRoot + "/screen.ans";
  std::vector<std::string> dirs;
  for (int n = 1; n <= gNodes; ++n) dirs.push_back(MakeNode(n));
  for (int run = 0; run < gNodeRuns; ++run) {
    std::vector<Proc> doors;
    double t0 = Now();
    for (int n = 1; n <= gNodes; ++n)
      doors.push_back(Launch(dirs[n - 1], DoorLaunch(dirs[n - 1], (n - 1) % 255 + 1)));
    int delivered = 0;
    for (Proc& d : doors) delivered += ReadUntil(d, kScreenEnd, 120) ? 1 : 0;
    wall.push_back(Now() - t0);
    if (delivered != gNodes)
      std::fprintf(stderr, "only %d of %d screens arrived\n", delivered, gNodes);
    // As many `cat`s blocked on their sockets, beside the waiting doors.
    std::vector<Proc> blocked;
    for (int n = 1; n <= gNodes; ++n) blocked.push_back(Launch(dirs[n - 1], CatBlocked()));
    usleep(1000000);
    long total = 0, catTotal = 0;
    for (Proc& d : doors) total += PssKb(d.pid);
    for (Proc& c : blocked) catTotal += PssKb(c.pid);
    pss.push_back(total / 1024.0);
    catPss.push_back(catTotal / 1024.0);
    if (run == 0) {
      std::vector<Use> before, catBefore;
      for (Proc& d : doors) before.push_back(UseOf(d.pid));
      for (Proc& c : blocked) catBefore.push_back(UseOf(c.pid));
      double w0 = Now();
      usleep(static_cast<useconds_t>(gIdleSeconds) * 1000000);
      double window = Now() - w0;
      long long ns = 0, catNs = 0;
      for (std::size_t i = 0; i < doors.size(); ++i)
        ns += UseOf(doors[i].pid).cpuNs - before[i].cpuNs;
      for (std::size_t i = 0; i < blocked.size(); ++i)
        catNs += UseOf(blocked[i].pid).cpuNs - catBefore[i].cpuNs;
      waitCpu = 100.0 * ns / 1e9 / window;
      catWaitCpu = 100.0 * catNs / 1e9 / window;
    }
    for (Proc& d : doors) Finish(d);
    for (Proc& c : blocked) Finish(c, false);
    // As many `cat`s sending the same screen.
    std::vector<Proc> senders;
    t0 = Now();
    for (int n = 1; n <= gNodes; ++n) senders.push_back(Launch(dirs[n - 1], CatSending(file)));
    for (Proc& c : senders) ReadUntil(c, kScreenEnd, 120);
    catWall.push_back(Now() - t0);
    for (Proc& c : senders) Finish(c, false);
  }
  std::string n = std::to_string(gNodes) + " nodes";
  Row(n + " at once: wall time to the last screen (s)", Fmt("%.3f", Median(wall)),
      Fmt("cat: %.3f", Median(catWall)), Ratio(Median(wall), Median(catWall)), "at most 1.5x cat",
      Median(wall) <= 1.5 * Median(catWall));
  Row(n + " waiting: total CPU (% of a core)", Fmt("%.5f", waitCpu),
      Fmt("cat blocked: %.5f", catWaitCpu), Ratio(waitCpu, catWaitCpu), "below 0.5 %",
      waitCpu < 0.5);
  Row(n + " waiting: total proportional memory (MB)", Fmt("%.1f", Median(pss)),
      Fmt("cat blocked: %.1f", Median(catPss)), Ratio(Median(pss), Median(catPss)),
      "at most 1 MB a node", Median(pss) <= gNodes);
}

std::string Absolute(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char cwd[4096];
  return getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : path;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
    if (a == "--binary")
      gBinary = next();
    else if (a == "--runs")
      gRuns = std::atoi(next().c_str());
    else if (a == "--idle-seconds")
      gIdleSeconds = std::atoi(next().c_str());
    else if (a == "--nodes")
      gNodes = std::atoi(next().c_str());
    else if (a == "--node-runs")
      gNodeRuns = std::atoi(next().c_str());
    else if (a == "--launch-only")
      gLaunchOnly = true;
    else if (a == "--flood-only")
      gFloodOnly = true;
    else {
      std::fprintf(stderr,
                   "usage: %s [--binary PATH] [--runs N] [--idle-seconds S] [--nodes N] "
                   "[--node-runs N] [--launch-only] [--flood-only]\n",
                   argv[0]);
      return 2;
    }
  }
  gBinary = Absolute(gBinary);
  if (access("/usr/bin/cat", X_OK) == 0) gCat = "/usr/bin/cat";
  signal(SIGPIPE, SIG_IGN);
  setvbuf(stdout, nullptr, _IOLBF, 0);
  struct rlimit files;
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  char pattern[] = "/tmp/addrex-bench-XXXXXX";
  gRoot = mkdtemp(pattern);
  setenv("TERM", "xterm", 1);  // the sysop's screen in the pseudo-terminal runs

  std::string screen = ScreenBytes();
  if (screen.find(kScreenEnd) == std::string::npos) {
    std::fprintf(stderr, "the door did not deliver its screen; is %s built?\n", gBinary.c_str());
    return 1;
  }
  double load[3] = {};
  getloadavg(load, 3);
  std::printf(
      "Addrex benchmarks: %s; median of %d runs (3 for write calls, CPU and wake-ups; %d for "
      "nodes), waits over %d s windows; screen is %zu bytes; load average at start %.2f\n\n",
      gBinary.c_str(), gRuns, gNodeRuns, gIdleSeconds, screen.size(), load[0]);
  std::printf("| %-60s | %10s | %24s | %7s | %-24s | %-4s |\n", "measure", "addrex", "reference",
              "ratio", "goal", "");
  std::printf("|%s|%s|%s|%s|%s|%s|\n", std::string(62, '-').c_str(), std::string(12, '-').c_str(),
              std::string(26, '-').c_str(), std::string(9, '-').c_str(),
              std::string(26, '-').c_str(), std::string(6, '-').c_str());
  if (!gFloodOnly) {
    ProgramSize();
    ScreenTime(screen);
    WriteCalls();
    PeakMemory();
  }
  if (!gLaunchOnly) {
    TelnetDrain();
    SigtermUnderFlood();
    SigtermUnderProbeFlood();
  }
  if (!gLaunchOnly && !gFloodOnly) {
    Idle();
    ManyNodes();
  }
  std::string cleanup = "rm -rf " + gRoot;
  if (system(cleanup.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", gRoot.c_str());
  getloadavg(load, 3);
  std::printf("\nload average at the end %.2f; %s\n", load[0],
              gMissed == 0 ? "every goal met" : "some goals NOT met");
  return 0;
}
