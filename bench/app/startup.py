#!/usr/bin/env python3
"""The program's start as a user sees it, on a data directory of 100,000
contacts, under a virtual X server: from the process start to the main
window mapped (xdotool), and the peak memory once the start-up finished;
beside a bare Qt program mapping an empty window (the toolkit's floor) and
SQLite opening the same contacts and reading the first 50 through an index.
The in-process benchmark (bench_app) makes the data root, times the start
to the start-up finished without the splash window's 3 s and the steps'
shares, and its table is printed after this one.

    bench/app/startup.py [runs]          (from the top of the repository,
                                          after scripts/build release)
"""
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

BUILD = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "build", "release")
VESORA = os.path.join(BUILD, "app", "vesora")
BARE = os.path.join(BUILD, "bench", "app", "bench_bare_window")
BENCH = os.path.join(BUILD, "bench", "app", "bench_app")


def mapped(program, title, environment):
    """Seconds from the start of the process to its window mapped, and its
    peak resident memory in MB a little later."""
    start = time.monotonic()
    process = subprocess.Popen([program], env=environment, stderr=subprocess.DEVNULL)
    # Polled every 10 ms (xdotool's own --sync waits half a second between looks).
    search = ["xdotool", "search", "--all", "--onlyvisible", "--pid", str(process.pid), "--name", title]
    while subprocess.run(search, stdout=subprocess.DEVNULL, env=environment).returncode != 0:
        if time.monotonic() - start > 120:
            raise RuntimeError("%s never mapped its window" % program)
        time.sleep(0.01)
    elapsed = time.monotonic() - start
    time.sleep(4)  # the splash window goes after 3 s and the start-up finishes
    peak = 0
    with open("/proc/%d/status" % process.pid) as status:
        for line in status:
            if line.startswith("VmHWM:"):
                peak = int(line.split()[1]) / 1024
    process.terminate()
    process.wait(60)
    return elapsed, peak


def sqlite_first_records(path):
    start = time.perf_counter()
    db = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
    rows = db.execute("select * from BdDirecc order by NOMBRE collate nocase limit 50").fetchall()
    db.close()
    assert len(rows) == 50
    return time.perf_counter() - start


def median(values):
    values = sorted(values)
    return values[len(values) // 2]


def main():
    if "DISPLAY" not in os.environ:
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", sys.executable] + sys.argv)
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    root = tempfile.mkdtemp(prefix="vesora_startup_")
    try:
        environment = dict(os.environ, VESORA_BENCH_ROOT=root)
        # The data root with the contacts, and the in-process table.
        table = subprocess.run([BENCH], env=dict(environment, QT_QPA_PLATFORM="offscreen"), check=True,
                               capture_output=True, text=True).stdout
        environment.update(XDG_DATA_HOME=root + "/data", XDG_CONFIG_HOME=root + "/config",
                           XDG_RUNTIME_DIR=root + "/run", HOME=root + "/home")
        program = [mapped(VESORA, "^Vesora$", environment) for _ in range(runs)]
        bare = [mapped(BARE, "^Fenetre nue$", environment) for _ in range(runs)]
        lite = [sqlite_first_records(root + "/contacts.db") for _ in range(runs)]
        print("%-52s %12s %12s" % ("median of %d runs" % runs, "time (ms)", "peak (MB)"))
        print("%-52s %12.0f %12.0f" % ("vesora: process start to main window mapped",
                                       median([t for t, _ in program]) * 1000, median([m for _, m in program])))
        print("%-52s %12.0f %12.0f" % ("bare Qt program: start to empty window mapped",
                                       median([t for t, _ in bare]) * 1000, median([m for _, m in bare])))
        print("%-52s %12.2f %12s" % ("SQLite: open and read the first 50 by an index", median(lite) * 1000, "-"))
        print()
        print(table)
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
