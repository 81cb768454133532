# The slowest test suites, with the seconds each took in the sanitizer build
# (CTest's entry name, then its seconds; the normal build runs them in the
# same order of size). cmake/TestSuites.cmake gives them to CTest as COST, so
# a fresh build folder, which has no timings of its own yet, starts them
# first and runs the many short suites beside them; left to the end, one of
# them would run alone while the other cores idle. The figures only order the
# run: a stale one costs time, never a result. To refresh them, run the
# sanitizer build's tests and read build/asan/Testing/Temporary/CTestCostData.txt.
set(VESORA_SUITE_COSTS
  engine_tables/TableRepair 35
  modules_contacts/TContactFiltersDifferential 33
  data/TFailingUpgradeTest 28
  exchange/TOwnFormatTest 26
  engine_sql/IntervalCommits 24
  modules_calendar_reminders/Acceptance 24
  engine_tables/Indexes/BTreeModel 23
  exchange/ProgramJoins 22
  comms/GsmDriverTest 20
  data/DataPackTest 19
  modules_contacts/TContactsWindowTest 19
  engine_components/RemoteClient 18
  modules_calendar_alarms/AlarmsWindowTest 17
  shell_program 17
  data/TStructureUpgradeTest 16
  shell/MainWindow 15
  exchange/HandheldSync 13
  modules_contacts/ContactEditorWindow 13
  modules_notes/THistoryWindowsTest 12
  platform_sheet/XlsFiles 11
  engine_tables/Tables/FilterDifferential 9
)

# Suites that spend most of their time waiting (timeouts and keep-alive
# intervals of a peer, a scripted modem, another process's locks): under
# either build they keep a processor busy for less than a third of their
# time. Each is an entry of its own that takes no cpu slot, so scripts/test
# runs it beside the busy suites (cmake/TestSuites.cmake). A suite whose
# waits become short belongs off this list; one that computes more than it
# waits never belongs on it.
set(VESORA_WAITING_SUITES
  comms/GsmDriverTest
  engine_components/RemoteClient
  engine_server/CursorRequests
  engine_server/PeerLimits
  engine_server/Connection
  engine_server/Reconnection
  engine_core/LockFiles
  engine_tables/LockModes
)
