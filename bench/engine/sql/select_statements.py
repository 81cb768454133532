#!/usr/bin/env python3
"""Runs the SELECT benchmark once per engine and prints its table.

    bench/engine/sql/select_statements.py [path/to/bench_engine_sql]

SQLite runs with its journal and syncs off, the same durability. The table
gives each statement's time for both engines, their ratio and the rows each
engine read (see sql_comparison.py).
"""
from sql_comparison import compare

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

if __name__ == "__main__":
    compare(OPERATIONS)
