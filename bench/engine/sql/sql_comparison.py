"""What the SQL benchmark scripts share: running some operations of the
benchmark binary for one engine in a process of its own, and printing the
table of both engines side by side.

Each engine runs in a process of its own, so that the peak resident memory
it reports is that engine's. The table gives each operation's time for
Vesora and for SQLite, Vesora's time divided by SQLite's (below 1: Vesora is
faster), and the rows each engine counted, which must agree.
"""
import json
import os
import subprocess
import sys

ENGINES = ["Vesora", "Sqlite"]


def default_binary():
    here = os.path.dirname(os.path.abspath(__file__))
    return os.path.normpath(os.path.join(here, "..", "..", "..", "build", "release", "bench", "engine", "sql",
                                         "bench_engine_sql"))


def run(binary, engine, operations):
    """Times, rows and peak memory of the operations, for one engine."""
    pattern = "^(%s)/%s/" % ("|".join(key for key, _ in operations), engine)
    result = subprocess.run([binary, "--benchmark_filter=" + pattern, "--benchmark_format=json"],
                            check=True, capture_output=True, text=True)
    report = json.loads(result.stdout)
    times, rows, peak = {}, {}, 0.0
    for entry in report["benchmarks"]:
        name = entry["name"].split("/")[0]
        if entry.get("error_occurred"):
            times[name] = None
            print("%s %s: %s" % (engine, name, entry.get("error_message")), file=sys.stderr)
            continue
        times[name] = entry["real_time"]  # milliseconds
        rows[name] = int(entry.get("rows", 0))
        peak = max(peak, entry.get("peak_rss_MB", 0.0))
    return times, rows, peak


def compare(operations):
    """Runs both engines (the binary from the command line, else the release
    build's) and prints the table of the operations, (key, title) pairs."""
    binary = sys.argv[1] if len(sys.argv) > 1 else default_binary()
    results = {engine: run(binary, engine, operations) for engine in ENGINES}

    def cell(value):
        return "failed" if value is None else "%.1f" % value

    print("| statement | Vesora ms | SQLite ms | ratio | rows |")
    print("|---|---:|---:|---:|---:|")
    for key, title in operations:
        mine = results["Vesora"][0].get(key)
        theirs = results["Sqlite"][0].get(key)
        ratio = "-" if mine is None or not theirs else "%.2f" % (mine / theirs)
        my_rows = results["Vesora"][1].get(key)
        their_rows = results["Sqlite"][1].get(key)
        rows = str(their_rows) if my_rows in (None, their_rows) else "%s (SQLite %s)" % (my_rows, their_rows)
        print("| %s | %s | %s | %s | %s |" % (title, cell(mine), cell(theirs), ratio, rows))
    mine, theirs = results["Vesora"][2], results["Sqlite"][2]
    print("| peak resident memory (MB) | %.0f | %.0f | %.2f | |" % (mine, theirs, mine / theirs if theirs else 0))
