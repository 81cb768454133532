#!/usr/bin/env python3
"""Runs the SELECT benchmark once per engine and prints its table.

    bench/engine/sql/select_statements.py [path/to/bench_engine_sql]

Each engine runs in a process of its own, so that the peak resident memory
it reports is that engine's. The table gives each statement's time for
Vesora and for SQLite (journal and syncs off, the same durability), Vesora's
time divided by SQLite's (below 1: Vesora is faster), and the rows each
engine read, which must agree.
"""
import json
import os
import subprocess
import sys

ENGINES = ["Vesora", "Sqlite"]
OPERATIONS = [
    ("BM_WhereIndexed", "100 x WHERE on an indexed field (company)"),
    ("BM_WhereUnindexed", "10 x WHERE on an unindexed field (visits)"),
    ("BM_GroupByCompany", "GROUP BY company with COUNT and MAX"),
    ("BM_DistinctCity", "DISTINCT city"),
    ("BM_TopByUnindexedField", "ORDER BY an unindexed field, TOP 10"),
    ("BM_JoinWithIndex", "contact-company join, index on the join field"),
    ("BM_JoinWithoutIndex", "contact-company join, no index on the join field"),
    ("BM_Union", "UNION of two 50,000-row selections"),
]


def run(binary, engine):
    result = subprocess.run([binary, "--benchmark_filter=/%s/" % engine, "--benchmark_format=json"],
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


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default = os.path.join(here, "..", "..", "..", "build", "release", "bench", "engine", "sql", "bench_engine_sql")
    binary = sys.argv[1] if len(sys.argv) > 1 else os.path.normpath(default)
    results = {engine: run(binary, engine) for engine in ENGINES}

    def cell(value):
        return "failed" if value is None else "%.1f" % value

    print("| statement | Vesora ms | SQLite ms | ratio | rows |")
    print("|---|---:|---:|---:|---:|")
    for key, title in OPERATIONS:
        mine = results["Vesora"][0].get(key)
        theirs = results["Sqlite"][0].get(key)
        ratio = "-" if mine is None or not theirs else "%.2f" % (mine / theirs)
        my_rows = results["Vesora"][1].get(key)
        their_rows = results["Sqlite"][1].get(key)
        rows = str(their_rows) if my_rows in (None, their_rows) else "%s (SQLite %s)" % (my_rows, their_rows)
        print("| %s | %s | %s | %s | %s |" % (title, cell(mine), cell(theirs), ratio, rows))
    mine, theirs = results["Vesora"][2], results["Sqlite"][2]
    print("| peak resident memory (MB) | %.0f | %.0f | %.2f | |" % (mine, theirs, mine / theirs if theirs else 0))


if __name__ == "__main__":
    main()
