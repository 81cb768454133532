#!/usr/bin/env python3
"""Runs the INSERT ... SELECT, UPDATE and DELETE benchmark once per engine
and prints its table.

    bench/engine/sql/data_change_statements.py [path/to/bench_engine_sql]

SQLite runs with its journal and syncs off, the same durability; having no
interval commits, it runs the INSERT ... SELECT of the COMMIT INTERVAL line
as one statement. The rows are the rows affected (see sql_comparison.py).
"""
from sql_comparison import compare

OPERATIONS = [
    ("BM_InsertSelect", "INSERT ... SELECT of 100,000 rows into an empty copy, computed interval"),
    ("BM_InsertSelectInterval10000", "the same with COMMIT INTERVAL 10000"),
    ("BM_InsertSelectInTransaction", "the same inside START TRANSACTION ... COMMIT"),
    ("BM_UpdateOneField", "UPDATE of one field on every row"),
    ("BM_DeleteAll", "DELETE of every row"),
]

if __name__ == "__main__":
    compare(OPERATIONS)
