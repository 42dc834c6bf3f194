# Unity build (-DCMAKE_UNITY_BUILD=ON, as the scripts build): each target's sources are
# compiled a batch at a time as one unit (CMAKE_UNITY_BUILD_BATCH_SIZE files, in the order of
# their names), which parses and instantiates what they share once per batch instead of once
# per file. Batches change as files come and go, so every source of a target must compile
# beside every other: names local to a file (anonymous namespace, static, a `using namespace`
# at file scope) must not clash with another file's. A source that cannot is compiled on its
# own: list it below. To check a change, build with -DCMAKE_UNITY_BUILD=ON
# -DCMAKE_UNITY_BUILD_BATCH_SIZE=0 (one unit per target, so every pair of files meets).
set(BREVANT_OWN_UNIT_SOURCES
  src/core/VersionList.cpp
  src/core/clsLanguages.cpp
  src/core/modErrHandler.cpp
  src/core/modGeneralNotification.cpp
  src/core/modGeneralPaths.cpp
  src/core/modGeneralSetText.cpp
  src/core/modGeneralWindowProc.cpp
  src/core/modGeneralWriteProject.cpp
  src/core/modLanguageFile.cpp
  src/core/modQuillet.cpp
  src/core/modSettings.cpp
  src/editors/frmPrefs2Logic.cpp
  src/editors/frmSettingsLogic.cpp
  src/editors/frmWizardLogic.cpp
  src/editors/ui/frmWizard.cpp
  src/engine/run/frmProcessingFtpNaming.cpp
  src/engine/schedule/RunScheduler.cpp
  src/engine/search/clsdirsearch.cpp
  src/mail/MailValues.cpp
  src/mail/clsSendMailDialogue.cpp
  src/mail/clsSendMailMessage.cpp
  src/mainwindow/frmMainStartup.cpp
  src/mainwindow/frmMainTray.cpp
  src/mainwindow/frmStillRunningLogic.cpp
  src/platform/ZipWriter.cpp
  src/restore/RestorePorts.cpp
  tests/core/SettingsStoreTest.cpp
  tests/core/VersionListTest.cpp
  tests/engine/RunStartTest.cpp
  tests/engine/SetBackupsStayWholeTest.cpp
  tests/engine/run/BackupRunTest.cpp
  tests/engine/run/UnlistedVersionTest.cpp
  tests/engine/versions/VersionHoldersTest.cpp
  tests/mail/SendMailPropertiesTest.cpp
  tests/mail/SendMailSendTest.cpp
  tests/mainwindow/SetListTest.cpp
  tests/mainwindow/StartupTest.cpp
  tests/mainwindow/TrayAndExitTest.cpp
  tests/platform/IniStoreTest.cpp
  tests/platform/PrivateWorkFolderTest.cpp
  tests/platform/ZipWriterTest.cpp
  tests/restore/EveryDestinationAwayTest.cpp
  tests/restore/EveryLayoutTest.cpp
  tests/restore/FailedFlatRunTableTest.cpp
  tests/restore/FailedIncrementalRunTest.cpp
  tests/restore/FtpInFlightLinesTest.cpp
  tests/restore/KeptVersionReasonTest.cpp
  tests/restore/LongNamesTest.cpp
  tests/restore/LongRestoreTest.cpp
  tests/restore/PreviousReleaseListsTableTest.cpp
  tests/restore/ReplacePromptOnDisplayTest.cpp
  tests/restore/RestoreRunTest.cpp
  tests/restore/RestoreWindowLogicTest.cpp
  tests/restore/RestoreWindowsTest.cpp
  tests/restore/UnzipReaderTest.cpp
  tests/restore/VersionRestoreTest.cpp
  tests/restore/cUnzipTest.cpp
)

# brevant_own_units(): marks the listed sources in the calling directory (the property is
# per directory: call it in each folder that defines targets).
function(brevant_own_units)
  list(TRANSFORM BREVANT_OWN_UNIT_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/ OUTPUT_VARIABLE files)
  set_source_files_properties(${files} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

if(CMAKE_UNITY_BUILD)
  # A class of one file that uses that file's anonymous namespace is no longer in the main
  # file of its unit; that is no fault here.
  add_compile_options(-Wno-subobject-linkage)
endif()
