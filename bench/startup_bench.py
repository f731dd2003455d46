#!/usr/bin/env python3
"""Start-up benchmark: time from process start to the page's first paint, and
the memory at rest of all the program's processes (the program, its
WebKitWebProcess and WebKitNetworkProcess, and anything else it started).

Runs under its own Xvfb display and D-Bus session; the first run warms the
session (portal activation) and is not counted. Prints the median of the runs.
Usage: bench/startup_bench.py [runs]
"""
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.realpath(__file__)))
APP = os.environ.get("VM_APP_BINARY", os.path.join(ROOT, "build/src/app/velmarinth"))
REST_SECONDS = 3.0


def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
        except OSError:
            continue
        children.setdefault(parent, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        current = todo.pop()
        found.append(current)
        todo.extend(children.get(current, []))
    return found


def memory_kib(pid, field):
    path = f"/proc/{pid}/smaps_rollup" if field == "Pss" else f"/proc/{pid}/status"
    key = "Pss:" if field == "Pss" else "VmRSS:"
    try:
        with open(path) as f:
            for line in f:
                if line.startswith(key):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def name_of(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return "?"


def one_run(env):
    start_ms = time.time() * 1000
    process = subprocess.Popen([APP], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    paint_ms = None
    marks = {}
    deadline = time.time() + 30
    while time.time() < deadline:
        line = process.stderr.readline()
        if not line:
            break
        if line.startswith("velmarinth: ") and " at " in line:
            mark, at = line[len("velmarinth: "):].rsplit(" at ", 1)
            marks[mark] = float(at.split()[0]) - start_ms
        if "first paint at" in line:
            paint_ms = float(line.split(" at ")[1].split()[0])
            break
    time.sleep(REST_SECONDS)
    pids = descendants(process.pid)
    rss = sum(memory_kib(p, "Rss") for p in pids)
    pss = sum(memory_kib(p, "Pss") for p in pids)
    names = sorted(name_of(p) for p in pids)
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    return (paint_ms - start_ms if paint_ms else None), rss / 1024, pss / 1024, names, marks


def main(runs):
    if not os.path.exists(APP):
        sys.exit(f"bench: {APP} is missing; run scripts/build.sh first")
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1600x900x24", "-nolisten", "tcp"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        display = ":" + xvfb.stdout.readline().strip()
        env = dict(os.environ, DISPLAY=display, GDK_BACKEND="x11", VELMARINTH_TRACE_STARTUP="1",
                   VM_BENCH_IN_SESSION="1", VM_BENCH_DISPLAY=display)
        # The runs happen inside one private D-Bus session on this display.
        return subprocess.call(["dbus-run-session", "--", sys.executable, __file__, str(runs)], env=env,
                               stderr=subprocess.DEVNULL)
    finally:
        xvfb.terminate()
        xvfb.wait()


def measure(runs):
    home = tempfile.mkdtemp(prefix="vm-bench-")
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(home, "data"), XDG_CACHE_HOME=os.path.join(home, "cache"))
    env["DISPLAY"] = os.environ["VM_BENCH_DISPLAY"]
    one_run(env)  # warm-up: activates the session's services, fills caches
    paints, rss, pss = [], [], []
    names = []
    phases = {}
    for _ in range(runs):
        paint, r, p, names, marks = one_run(env)
        for mark, at in marks.items():
            phases.setdefault(mark, []).append(at)
        if paint is not None:
            paints.append(paint)
        rss.append(r)
        pss.append(p)
    shutil.rmtree(home, ignore_errors=True)
    print(f"start-up to first paint: median {statistics.median(paints):.0f} ms over {len(paints)} runs "
          f"(min {min(paints):.0f}, max {max(paints):.0f}); goal 1000 ms")
    print(f"memory at rest, all processes: median RSS {statistics.median(rss):.0f} MB, "
          f"PSS {statistics.median(pss):.0f} MB; goal 500 MB")
    print("processes: " + ", ".join(names))
    print("median time of each start-up mark: " +
          ", ".join(f"{mark} {statistics.median(ats):.0f} ms" for mark, ats in phases.items()))


if __name__ == "__main__":
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 7
    if os.environ.get("VM_BENCH_IN_SESSION") == "1":
        measure(count)
    else:
        sys.exit(main(count))
