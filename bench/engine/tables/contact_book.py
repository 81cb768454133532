#!/usr/bin/env python3
"""Runs the contact-book benchmark once per engine and prints its table.

    bench/engine/tables/contact_book.py [--program-only] [path/to/bench_engine_tables]

Each engine runs in a process of its own, so that the peak resident memory
it reports is that engine's. The table gives each operation's time for
Vesora, for SQLite with journal_mode=OFF and synchronous=OFF (the same
durability), and for SQLite at its defaults, with Vesora's time divided by
each SQLite time (below 1: Vesora is faster). A second table does the same
for the program's own contacts table, enciphered, beside SQLite without
journal and syncs, with the cipher's throughput on this machine;
--program-only prints that second table alone.
"""
import json
import os
import subprocess
import sys

ENGINES = [("Vesora", "Vesora"), ("SqliteOff", "SQLite off"), ("SqliteDefault", "SQLite defaults")]
OPERATIONS = [
    ("BM_BulkAppend", "bulk append of 100,000 rows in one transaction"),
    ("BM_AppendsEachOnItsOwn", "10,000 appends, each on its own"),
    ("BM_LookupById", "100,000 random lookups by primary key"),
    ("BM_LookupByName", "100,000 random lookups by name"),
    ("BM_WalkInNameOrder", "full walk in name order"),
    ("BM_RangeOfNamesFromM", "range of names starting with \"M\""),
    ("BM_ModifyIndexedField", "10,000 modifications of an indexed field"),
    ("BM_Deletes", "10,000 deletes"),
]
PROGRAM_ENGINES = [("ProgramVesora", "Vesora"), ("ProgramSqlite", "SQLite off")]
PROGRAM_OPERATIONS = [
    ("BM_ProgramScan", "full scan"),
    ("BM_ProgramUnindexedSort", "query sorted on columns no index covers"),
    ("BM_ProgramFilteredCount", "count under a condition"),
    ("BM_ProgramRenumber", "100,000 modifications in one transaction"),
]


def run(binary, engine, with_counters=False):
    result = subprocess.run([binary, "--benchmark_filter=/%s/" % engine, "--benchmark_format=json"],
                            check=True, capture_output=True, text=True)
    report = json.loads(result.stdout)
    times, peak = {}, 0.0
    for entry in report["benchmarks"]:
        name = entry["name"].split("/")[0]
        if entry.get("error_occurred"):
            times[name] = None
            print("%s %s: %s" % (engine, name, entry.get("error_message")), file=sys.stderr)
            continue
        times[name] = entry["real_time"]  # milliseconds
        if with_counters and "bytes_per_second" in entry:
            times[name + "_MBps"] = entry["bytes_per_second"] / 1e6
            times[name + "_MB"] = entry.get("table_MB", 0.0)
        peak = max(peak, entry.get("peak_rss_MB", 0.0))
    return times, peak


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default = os.path.join(here, "..", "..", "..", "build", "release", "bench", "engine", "tables",
                           "bench_engine_tables")
    arguments = sys.argv[1:]
    program_only = "--program-only" in arguments
    arguments = [a for a in arguments if a != "--program-only"]
    binary = arguments[0] if arguments else os.path.normpath(default)

    def cell(value):
        return "failed" if value is None else "%.0f" % value

    def ratio(mine, theirs):
        return "-" if mine is None or not theirs else "%.2f" % (mine / theirs)

    if not program_only:
        print_book(binary, cell, ratio)
    print_program(binary, cell, ratio)


def print_book(binary, cell, ratio):
    results = {engine: run(binary, engine) for engine, _ in ENGINES}

    print("| operation | Vesora ms | SQLite off ms | ratio | SQLite defaults ms | ratio |")
    print("|---|---:|---:|---:|---:|---:|")
    for key, title in OPERATIONS:
        mine = results["Vesora"][0].get(key)
        off = results["SqliteOff"][0].get(key)
        default = results["SqliteDefault"][0].get(key)
        print("| %s | %s | %s | %s | %s | %s |" % (title, cell(mine), cell(off), ratio(mine, off), cell(default),
                                                  ratio(mine, default)))
    print("| peak resident memory (MB) | %.0f | %.0f | %.2f | %.0f | %.2f |" % (
        results["Vesora"][1], results["SqliteOff"][1], results["Vesora"][1] / results["SqliteOff"][1],
        results["SqliteDefault"][1], results["Vesora"][1] / results["SqliteDefault"][1]))
    print()


def print_program(binary, cell, ratio):
    """The program's enciphered contacts table."""
    program = {engine: run(binary, engine, True) for engine, _ in PROGRAM_ENGINES}
    mine_all, theirs_all = program["ProgramVesora"][0], program["ProgramSqlite"][0]
    print("The program's contacts table, enciphered, 100,000 rows")
    print()
    print("| operation | Vesora ms | SQLite off ms | ratio |")
    print("|---|---:|---:|---:|")
    for key, title in PROGRAM_OPERATIONS:
        mine, theirs = mine_all.get(key), theirs_all.get(key)
        print("| %s | %s | %s | %s |" % (title, cell(mine), cell(theirs), ratio(mine, theirs)))
    print("| peak resident memory (MB) | %.0f | %.0f | %.2f |" % (
        program["ProgramVesora"][1], program["ProgramSqlite"][1],
        program["ProgramVesora"][1] / program["ProgramSqlite"][1]))
    decipher = mine_all.get("BM_DecipherTableOnce")
    if decipher is not None:
        scan_aim = decipher + (theirs_all.get("BM_ProgramScan") or 0)
        print()
        print("Cipher: %.0f MB/s; the data file (%.0f MB) deciphered once: %.0f ms; the scan's aim "
              "(that plus SQLite's scan): %.0f ms" % (mine_all.get("BM_DecipherTableOnce_MBps", 0),
                                                    mine_all.get("BM_DecipherTableOnce_MB", 0), decipher, scan_aim))


if __name__ == "__main__":
    main()
