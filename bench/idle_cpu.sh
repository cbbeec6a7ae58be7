#!/usr/bin/env bash
# Processor time of a door waiting for a key, in percent of one core.
#
#   bench/idle_cpu.sh [SECONDS]     (default 60)
#
# Builds a release Addrex if needed, then three times: starts it as a BBS
# does for a DOOR.SYS caller on an inherited socket (/H<n>), waits for the address
# screen, measures utime+stime from /proc/<pid>/stat over SECONDS of waiting,
# and sends the key. Prints the median. The goal is at most 0.5 %.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=${ADDREX_BENCH_BUILD:-$root/build-bench}
if [ ! -x "$build/addrex" ] || [ -n "$(find "$root/app" "$root/door" "$root/platform" "$root/text" \
    -newer "$build/addrex" -name '*.[ch]*' -print -quit)" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DADDREX_TESTS=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)" --target addrex >/dev/null
fi

exec python3 - "$build/addrex" "$seconds" <<'PY'
import os, select, socket, statistics, subprocess, sys, tempfile, time

binary, seconds = sys.argv[1], float(sys.argv[2])
ticks = os.sysconf("SC_CLK_TCK")

def node():
    d = tempfile.mkdtemp(prefix="addrex-idle-")
    with open(os.path.join(d, "addrex.cfg"), "w") as f:
        f.write("Bench BBS\r\nSam Sysop\r\nDOOR.SYS\r\n0\r\n\r\nbench-bbs.org\r\n")
    lines = ["COM1:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", "Jane Caller",
             "Springfield", "555-0100", "555-0100", "", "30", "1", "12/16/26", "3600",
             "60", "GR"]
    with open(os.path.join(d, "DOOR.SYS"), "w") as f:
        f.write("".join(l + "\r\n" for l in lines))
    return d

def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime

def run():
    d = node()
    caller, door_end = socket.socketpair()
    fd = door_end.fileno()
    p = subprocess.Popen([binary, "/H%d" % fd], cwd=d, pass_fds=(fd,), stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    got = b""
    while b"To continue" not in got:
        r, _, _ = select.select([caller], [], [], 10)
        if not r:
            p.kill()
            sys.exit("the door did not show its screen")
        got += caller.recv(65536)
    t0, c0 = time.monotonic(), cpu_ticks(p.pid)
    time.sleep(seconds)
    t1, c1 = time.monotonic(), cpu_ticks(p.pid)
    caller.sendall(b"\r")
    p.wait(10)
    return 100.0 * (c1 - c0) / ticks / (t1 - t0)

results = [run() for _ in range(3)]
print("idle CPU while waiting for a key: %.3f %% of one core (median of 3 runs of %g s: %s)"
      % (statistics.median(results), seconds, ", ".join("%.3f" % r for r in results)))
PY
