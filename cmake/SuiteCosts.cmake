# The slowest test suites, with the seconds each took in the sanitizer build
# (CTest's entry name, then its seconds; the normal build runs them in the
# same order of size). cmake/TestSuites.cmake gives them to CTest as COST, so
# a fresh build folder, which has no timings of its own yet, starts them
# first and runs the many short suites beside them; left to the end, one of
# them would run alone while the other cores idle. The figures only order the
# run: a stale one costs time, never a result. To refresh them, run the
# sanitizer build's tests and read build/asan/Testing/Temporary/CTestCostData.txt.
set(VESORA_SUITE_COSTS
  engine_sql/IntervalCommits 218
  modules_contacts/TContactFiltersDifferential 54
  data/TFailingUpgradeTest 30
  exchange/TOwnFormatTest 30
  data/DataPackTest 29
  modules_calendar_reminders/Acceptance 24
  engine_tables/Indexes/BTreeModel 22
  comms/GsmDriverTest 21
  data/TStructureUpgradeTest 20
  engine_tables/TableRepair 19
  platform_sheet/XlsFiles 18
  modules_contacts/TContactsWindowTest 18
  engine_components/RemoteClient 18
  engine_tables/Tables/FilterDifferential 17
  shell/MainWindow 17
  engine_sql/SqliteDifferential 14
  exchange/HandheldSync 14
  engine_server/LoopbackFaults 13
  exchange/ProgramJoins 11
  data/TEngineModuleTest 10
  engine_tables/IndexOrder 10
)
