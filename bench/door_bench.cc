// Measures a door run as a BBS sees it: processor time while waiting for a
// key, time until a socket caller has the whole address screen, write system
// calls on the caller's line, peak memory, and 255 nodes at once. Each figure
// is the median of repeated runs and is printed beside its reference, measured
// in the same run.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string gBinary = "build-bench/addrex";
std::string gRoot;
int gRuns = 5;
int gIdleSeconds = 20;
int gNodes = 255;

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

struct Door {
  pid_t pid = -1;
  int caller = -1;  // the caller's end of the socket
  std::string received;
};

// Starts `argv` in `dir` with one end of a new socketpair as descriptor 3.
Door Launch(const std::string& dir, std::vector<std::string> argv, int rcvbuf = 0) {
  int sv[2];
  // Close-on-exec, so that no other node's process holds this call open;
  // dup2 to 3 below gives the child its own copy without the flag.
  socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv);
  if (rcvbuf > 0) setsockopt(sv[1], SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
  Door d;
  d.pid = fork();
  if (d.pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    if (sv[0] == 3)
      fcntl(3, F_SETFD, 0);  // dup2 onto itself would leave close-on-exec set
    else
      dup2(sv[0], 3);
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(sv[0]);
  d.caller = sv[1];
  return d;
}

std::vector<std::string> DoorArgs(const std::string& dir, int node) {
  return {gBinary, "/D" + dir, "/N" + std::to_string(node), "/H3"};
}

// Reads from the caller's end until `marker` has arrived (or the far end is
// closed, or `timeout` seconds pass). True when the marker came.
bool ReadUntil(Door& d, const std::string& marker, double timeout = 10) {
  double end = Now() + timeout;
  char buf[65536];
  while (d.received.find(marker) == std::string::npos) {
    pollfd p{d.caller, POLLIN, 0};
    int left = static_cast<int>((end - Now()) * 1000);
    if (left <= 0 || poll(&p, 1, left) <= 0) return false;
    ssize_t n = read(d.caller, buf, sizeof buf);
    if (n <= 0) return d.received.find(marker) != std::string::npos;
    d.received.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

// Sends a key, waits for the end and returns the child's resource use.
rusage Finish(Door& d) {
  if (write(d.caller, "\r", 1) != 1) kill(d.pid, SIGTERM);
  rusage use{};
  int status = 0;
  wait4(d.pid, &status, 0, &use);
  close(d.caller);
  return use;
}

const std::string kScreenEnd = "To continue";

// The caller's bytes of one run, up to the end of the prompt.
std::string ScreenBytes() {
  std::string dir = MakeNode(1);
  Door d = Launch(dir, DoorArgs(dir, 1));
  ReadUntil(d, kScreenEnd);
  Finish(d);
  return d.received.substr(0, d.received.find(kScreenEnd) + kScreenEnd.size());
}

long CpuTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::atol(field.c_str());
    if (i == 15) stime = std::atol(field.c_str());
  }
  return utime + stime;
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

void Row(const char* what, const std::string& value, const std::string& reference,
         const char* goal) {
  std::printf("| %-44s | %12s | %22s | %-18s |\n", what, value.c_str(), reference.c_str(), goal);
}

std::string Fmt(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

// Processor time of a door waiting for a key, against `cat` blocked on the
// same kind of socket, in percent of one core.
void IdleCpu() {
  std::vector<double> door, cat;
  long hz = sysconf(_SC_CLK_TCK);
  for (int run = 0; run < 3; ++run) {
    std::string dir = MakeNode(1);
    Door d = Launch(dir, DoorArgs(dir, 1));
    ReadUntil(d, kScreenEnd);
    Door blocked = Launch(dir, {"sh", "-c", "exec cat <&3 >/dev/null"});
    long d0 = CpuTicks(d.pid), b0 = CpuTicks(blocked.pid);
    usleep(static_cast<useconds_t>(gIdleSeconds) * 1000000);
    long d1 = CpuTicks(d.pid), b1 = CpuTicks(blocked.pid);
    door.push_back(100.0 * (d1 - d0) / hz / gIdleSeconds);
    cat.push_back(100.0 * (b1 - b0) / hz / gIdleSeconds);
    Finish(d);
    close(blocked.caller);
    waitpid(blocked.pid, nullptr, 0);
  }
  Row("CPU while waiting for a key (% of one core)", Fmt("%.3f %%", Median(door)),
      Fmt("cat blocked: %.3f %%", Median(cat)), "<= 0.5 %");
}

// Launch until the caller has the whole screen, against `cat` of the same
// bytes over the same kind of socket.
void ScreenTime(const std::string& screen) {
  std::string file = gRoot + "/screen.ans";
  std::ofstream(file, std::ios::binary) << screen;
  std::vector<double> door, cat;
  for (int run = 0; run < gRuns; ++run) {
    std::string dir = MakeNode(1);
    double t0 = Now();
    Door d = Launch(dir, DoorArgs(dir, 1));
    ReadUntil(d, kScreenEnd);
    door.push_back((Now() - t0) * 1000);
    Finish(d);
    t0 = Now();
    Door c = Launch(dir, {"sh", "-c", "exec cat " + file + " >&3"});
    ReadUntil(c, kScreenEnd);
    cat.push_back((Now() - t0) * 1000);
    close(c.caller);
    waitpid(c.pid, nullptr, 0);
  }
  Row("launch to whole screen at the caller (ms)", Fmt("%.2f", Median(door)),
      Fmt("cat floor: %.2f", Median(cat)),
      Fmt("<= 2x floor (%.1fx)", Median(door) / Median(cat)).c_str());
}

// write-family system calls on the caller's descriptor, counted by strace.
int CountWrites(std::vector<std::string> argv, const std::string& dir, int lineFd) {
  std::string trace = gRoot + "/trace.txt";
  std::vector<std::string> traced = {
      "strace", "-f", "-qq", "-o", trace, "-e", "trace=write,writev,send,sendto,sendmsg,pwrite64"};
  traced.insert(traced.end(), argv.begin(), argv.end());
  Door d = Launch(dir, traced);
  ReadUntil(d, kScreenEnd);
  Finish(d);
  std::ifstream in(trace);
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    std::size_t open = line.find('(');
    std::string fd = std::to_string(lineFd) + ",";
    if (open != std::string::npos && line.compare(open + 1, fd.size(), fd) == 0) ++count;
  }
  return count;
}

void WriteCalls(const std::string& screen) {
  if (system("command -v strace >/dev/null 2>&1") != 0) {
    Row("write system calls on the caller's line", "n/a", "strace missing", "<= 10");
    return;
  }
  std::string dir = MakeNode(1);
  std::string file = gRoot + "/screen.ans";
  std::ofstream(file, std::ios::binary) << screen;
  std::vector<double> door, cat;
  for (int run = 0; run < 3; ++run) {
    door.push_back(CountWrites(DoorArgs(dir, 1), dir, 3));
    // cat writes the socket as its standard output.
    cat.push_back(CountWrites({"sh", "-c", "exec cat " + file + " >&3"}, dir, 1));
  }
  Row("write system calls on the caller's line", Fmt("%.0f", Median(door)),
      Fmt("cat: %.0f", Median(cat)), "<= 10");
}

void PeakMemory() {
  std::vector<double> door, cat;
  std::string file = gRoot + "/screen.ans";
  for (int run = 0; run < gRuns; ++run) {
    std::string dir = MakeNode(1);
    Door d = Launch(dir, DoorArgs(dir, 1));
    ReadUntil(d, kScreenEnd);
    door.push_back(Finish(d).ru_maxrss / 1024.0);
    Door c = Launch(dir, {"cat", file});
    rusage use{};
    close(c.caller);
    wait4(c.pid, nullptr, 0, &use);
    cat.push_back(use.ru_maxrss / 1024.0);
  }
  Row("peak resident memory of one run (MB)", Fmt("%.2f", Median(door)),
      Fmt("cat: %.2f", Median(cat)), "<= 6 MB");
}

// gNodes doors at once, each with its own node directory and socket caller.
void ManyNodes() {
  std::vector<double> wall, catWall, pss, catPss;
  std::string file = gRoot + "/screen.ans";
  std::vector<std::string> dirs;
  for (int n = 1; n <= gNodes; ++n) dirs.push_back(MakeNode(n));
  for (int run = 0; run < 3; ++run) {
    std::vector<Door> doors;
    double t0 = Now();
    for (int n = 1; n <= gNodes; ++n)
      doors.push_back(Launch(dirs[n - 1], DoorArgs(dirs[n - 1], n)));
    int delivered = 0;
    for (Door& d : doors) delivered += ReadUntil(d, kScreenEnd, 30) ? 1 : 0;
    wall.push_back(Now() - t0);
    long total = 0;
    for (Door& d : doors) total += PssKb(d.pid);
    pss.push_back(total / 1024.0);
    for (Door& d : doors) Finish(d);
    if (delivered != gNodes)
      std::fprintf(stderr, "only %d of %d screens arrived\n", delivered, gNodes);
    // References: as many `cat` processes sending the same screen, and as
    // many blocked on their sockets.
    std::vector<Door> senders;
    t0 = Now();
    for (int n = 1; n <= gNodes; ++n)
      senders.push_back(Launch(dirs[n - 1], {"sh", "-c", "exec cat " + file + " >&3"}));
    for (Door& c : senders) ReadUntil(c, kScreenEnd, 30);
    catWall.push_back(Now() - t0);
    for (Door& c : senders) {
      close(c.caller);
      waitpid(c.pid, nullptr, 0);
    }
    std::vector<Door> cats;
    for (int n = 1; n <= gNodes; ++n)
      cats.push_back(Launch(dirs[n - 1], {"sh", "-c", "exec cat <&3 >/dev/null"}));
    usleep(300000);
    long catTotal = 0;
    for (Door& c : cats) catTotal += PssKb(c.pid);
    catPss.push_back(catTotal / 1024.0);
    for (Door& c : cats) {
      close(c.caller);
      waitpid(c.pid, nullptr, 0);
    }
  }
  std::string label = std::to_string(gNodes) + " nodes: wall time to the last screen (s)";
  Row(label.c_str(), Fmt("%.3f", Median(wall)), Fmt("cat: %.3f", Median(catWall)), "<= 2 s");
  label = std::to_string(gNodes) + " nodes: total proportional memory (MB)";
  Row(label.c_str(), Fmt("%.1f", Median(pss)), Fmt("cat: %.1f", Median(catPss)), "<= 256 MB");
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
    else {
      std::fprintf(stderr, "usage: %s [--binary PATH] [--runs N] [--idle-seconds S] [--nodes N]\n",
                   argv[0]);
      return 2;
    }
  }
  if (gBinary.find('/') != std::string::npos && gBinary[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) gBinary = std::string(cwd) + "/" + gBinary;
  }
  signal(SIGPIPE, SIG_IGN);
  setvbuf(stdout, nullptr, _IOLBF, 0);
  struct rlimit files;
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  char pattern[] = "/tmp/addrex-bench-XXXXXX";
  gRoot = mkdtemp(pattern);

  std::string screen = ScreenBytes();
  if (screen.find(kScreenEnd) == std::string::npos) {
    std::fprintf(stderr, "the door did not deliver its screen; is %s built?\n", gBinary.c_str());
    return 1;
  }
  std::printf(
      "Addrex benchmarks: median of %d runs (3 for CPU, write calls and nodes); screen is %zu "
      "bytes\n\n",
      gRuns, screen.size());
  std::printf("| %-44s | %12s | %22s | %-18s |\n", "measure", "addrex", "reference", "goal");
  std::printf("|%s|%s|%s|%s|\n", std::string(46, '-').c_str(), std::string(14, '-').c_str(),
              std::string(24, '-').c_str(), std::string(20, '-').c_str());
  ScreenTime(screen);
  WriteCalls(screen);
  PeakMemory();
  IdleCpu();
  ManyNodes();
  std::string cleanup = "rm -rf " + gRoot;
  return system(cleanup.c_str()) == 0 ? 0 : 0;
}
