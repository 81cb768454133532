# The slowest test suites, with the seconds each took in the sanitizer build
# (CTest's entry name, then its seconds; the normal build runs them in the
# same order of size). cmake/TestSuites.cmake gives them to CTest as COST, so
# a fresh build folder, which has no timings of its own yet, starts them
# first and runs the many short suites beside them; left to the end, one of
# them would run alone while the other cores idle. The figures only order the
# run: a stale one costs time, never a result. To refresh them, run the
# sanitizer build's tests and read build/asan/Testing/Temporary/CTestCostData.txt.
set(VESORA_SUITE_COSTS
  engine_sql/IntervalCommits 240
  engine_tables/TableRepair 225
  engine_tables/BTreeModel 154
  engine_tables/IndexOrder 129
)
