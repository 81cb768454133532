# The slowest test suites, with the seconds each took in the sanitizer build
# (CTest's entry name, then its seconds; the normal build runs them in the
# same order of size). cmake/TestSuites.cmake gives them to CTest as COST, so
# a fresh build folder, which has no timings of its own yet, starts them
# first and runs the many short suites beside them; left to the end, one of
# them would run alone while the other cores idle. The figures only order the
# run: a stale one costs time, never a result. To refresh them, run the
# sanitizer build's tests and read build/asan/Testing/Temporary/CTestCostData.txt.
set(VESORA_SUITE_COSTS
  modules_contacts/TContactFiltersDifferential 38
  engine_tables/TableRepair 34
  engine_sql/IntervalCommits 31
  exchange/TOwnFormatTest 31
  data/DataPackTest 30
  modules_calendar_reminders/Acceptance 29
  data/TFailingUpgradeTest 29
  engine_tables/Indexes/BTreeModel 21
  comms/GsmDriverTest 20
  exchange/ProgramJoins 20
  modules_contacts/TContactsWindowTest 18
  engine_components/RemoteClient 18
  data/TStructureUpgradeTest 17
  modules_calendar_alarms/AlarmsWindowTest 17
  exchange/HandheldSync 16
  shell_program 15
  platform_sheet/XlsFiles 15
  shell/MainWindow 14
  modules_contacts/ContactEditorWindow 14
  modules_notes/THistoryWindowsTest 13
  engine_tables/Tables/FilterDifferential 11
)
