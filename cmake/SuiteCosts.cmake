# The slowest test entries, with the seconds each took in the sanitizer build
# (CTest's entry name, then its seconds; the normal build runs them in about
# the same order of size). cmake/TestSuites.cmake gives them to CTest as COST,
# so a fresh build folder, which has no timings of its own yet, starts them
# first and runs the many short entries beside them; left to the end, one of
# them would run alone while the other cores idle. A suite's name here
# ("<name>/<Suite>") makes the suite an entry of its own; a group's name
# ("<name>/<First>..<Last>") only gives that entry its cost, and goes stale,
# harmlessly, when a suite joins or leaves the group. The figures only order
# the run: a stale one costs time, never a result. To refresh them, run the
# sanitizer build's tests with JOBS=2 and read the seconds CTest prints (or
# build/asan/Testing/Temporary/CTestCostData.txt).
set(VESORA_SUITE_COSTS
  engine_tables/TableRepair 33
  modules_contacts/TContactFiltersDifferential 29
  data/TFailingUpgradeTest 24
  comms/GsmDriverTest 22
  exchange/TOwnFormatTest 22
  engine_components/RemoteClient 18
  modules_contacts/TContactsWindowTest 17
  app/ProgramJoins 16
  engine_tables/Indexes/BTreeModel 15
  app/MainWindow 15
  engine_server/Scheduler..TransferRequests 15
  engine_sql/IntervalCommits 13
  modules_calendar_reminders/Acceptance 13
  data/TStructureUpgradeTest 13
  modules_calendar_tasks/TaskEditorForm..TaskSeriesNextStart 12
  app/ProgramDeadEnds 12
  modules_notes/THistoryWindowsTest 12
  modules_contacts/ContactEditorWindow 12
  foundation_recurrence/Differential..Seek 11
  modules_calendar_alarms/AlarmsWindowTest 11
  engine_server/AdminPort..FuzzReplay 11
  engine_tables/ScanWindows..ReplaceTable 11
  data/TEngineModuleTest..THistoryLinksTest 10
  exchange/THtmlExportDialogTest..Scenarios/AlarmPasses 10
  exchange/HandheldSync 10
  app/OptionsDialogRules..ServerMode 10
  modules_calendar_diary/DiaryFilterText..DiaryEditorForm 9
  engine_tables/MaintenanceHandlers..Cases/OptimizeTable 9
  modules_calendar_reminders/AlarmDialogs..ReminderRules 9
  engine_server/StreamLoadErrors..Seeds/DifferentialScripts 9
  modules_notes/TCardEditorWindowTest..DocEditorState 8
  engine_sql/SetOperationMultisets..JoinWithoutIndex 8
  platform_sheet/XlsFiles 8
  modules_calendar_calendar_window/TodayList..CalendarWindowTest 8
  data/LockErrorModeGuard..TModuleTextsTest 7
  modules_notes/Recovery..HistoryEntryEditor 7
  data/DataPackTest 7
  comms/GsmReplies..LanMessagingTest 7
  controls/GridCompanionTest..FilledRowsTest 6
  engine_tables/CursorFileMoves..InterruptedWrites 6
  engine_server/HostileRequests..HostileRecordBlocks 6
  data/ActivationDifferential..TCategoriesTest 6
  engine_sql/NullRules..RemoteStatement 6
  controls/NumberFormatTest..EditPictures 6
  modules_notes/FavouriteGroupsTest..NewsReportTest 6
  platform_richtext/OtherReaders..RtfReader 6
  engine_core/DataFiles..MillisecondParts 6
  modules_calendar_alarms/AlarmEditorRecords..AlarmEditor 5
  shell/FormComunTest..FormMdiRecordsTest 5
  comms/SendRecordsWindow..SmsRecipientSearchTest 5
  shell/ServerLogin..WebPagesRules 5
  engine_core/Collation..Scrambling 5
  modules_contacts/SavedState..ContactReportRules 5
  modules_calendar_reports/CalendarReportPeriods..CalendarChooserTest 5
  engine_tables/Tables/FilterDifferential 5
  engine_server/CursorRequests 5
  modules_contacts/TChooserTest..GroupTreeRules 5
  exchange/SplitImportLine..ImportMessages 4
  platform_sheet/Formulas 4
  modules_notes/NewsBodies..NewsFilterTest 4
  engine_sql/SqlDefinitions..MetamorphicSelect 4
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
  engine_server/StatementCancellation
  engine_server/Connection
  engine_server/Reconnection
  engine_core/LockFiles
  engine_tables/LockModes
)
