# The tests that measure time on the machine's own clock: a wait's upper
# bound, a latency, the CPU time a program takes, the gap between two notes.
# Each runs alone (RUN_SERIAL), so that the other tests of a parallel run
# (`ctest -j`) do not load the machine while it measures; the label `timed`
# names them (`ctest -L timed`). The key decoder's wait for the rest of a
# sequence is tested with the times passed in (tests/unit), not here. Read
# by ctest after the tests are discovered: a name that no test has any more
# fails the run.
foreach(test IN ITEMS
    ReceiveHandOver.ADescriptorThatGivesNoRecordInTimeIsRefused
    RecordJson.NestingBeyondTheRecordsIsRefusedAtOnce
    Speaker.PlaysOnTheDeviceInTheBackgroundAndWritesNothingToTheTerminal
    Speaker.OnTheLinuxConsoleRingsEachNoteInTimeAndRestoresTheBell
    Speaker.ASoundSystemThatHangsHoldsTheEndOfTheProgramOnlyBriefly)
  set_tests_properties(${test} PROPERTIES RUN_SERIAL TRUE LABELS "unit;timed")
endforeach()
foreach(test IN ITEMS
    TitleKeys.WaitingUsesNoMeasurableCpu
    TitleKeys.EscAfterIdleEndsAtOnceAndEscThenEnterAreTwoKeys
    OutputNobodyReads.ASignalEndsTheProgramWithinASecond
    KeyFloods.IgnoredKeysAreTakenWithoutDrawingBetweenThem
    HandOverFailures.ADescriptorThatGivesNoRecordIsReportedInTime)
  set_tests_properties(${test} PROPERTIES RUN_SERIAL TRUE LABELS "end-to-end;timed")
endforeach()
foreach(test IN ITEMS
    ErrorTune.OnTheLinuxConsoleRingsEachNoteAtItsPitchAndRestoresTheBell)
  set_tests_properties(${test} PROPERTIES RUN_SERIAL TRUE LABELS "sound;timed")
endforeach()
