# Sources compiled on their own in a unity build (VL_UNITY_BUILD). A batch is one translation unit, so two
# sources of one target that give file-local things (anonymous namespace, static) the same name cannot
# share a batch, nor can a source that uses a word Qt's headers define as a macro (slots, signals, emit)
# with one that includes them. These stay out of the batches rather than being renamed: they compile
# exactly as they do without a unity build. A new clash shows as a redefinition or conflicting declaration
# in a unity build (scripts/build.sh); add the later file here. Two file-local functions of one name but
# different parameters compile silently as overloads: give such a file a place here too.
set(VL_UNITY_SKIPPED_SOURCES
  # Constants each file keeps for its own errors (kClass, kSource, kTrail, kErrorColor, kFileNotFound).
  database/factory.cpp
  home/homemain_reagents.cpp
  home/homemain_tubes.cpp
  instrument/downloadmanager.cpp
  lis/manager/command.cpp
  lis/screen/lisscreenastmevents.cpp
  lis/screen/lisscreencontrolpanel.cpp
  lis/screen/lisscreenordermatch.cpp
  lis/screen/lisscreenresultdata.cpp
  lis/screen/resultqueuemanager.cpp
  platform/astm/astmrecordmanager.cpp
  platform/astm/messagewriter.cpp
  programs/backup/databasecleanup.cpp
  programs/controlchart/commentlist.cpp
  programs/controlchart/graphdata.cpp
  reports/ratiorows.cpp
  diagnostics/configtable.cpp
  diagnostics/frmdatat.cpp
  lis/screen/lisscreensendtagonly.cpp
  lis/screen/lisscreenautosend.cpp
  platform/astm/astmlink.cpp
  programs/controlchart/chartprintout.cpp
  programs/controlchart/frmljgraph.cpp
  results/resultintake.cpp
  # Helpers of the same name: raise(), withTrail(), failed().
  platform/reporting/printqueue.cpp
  platform/core/valueformatter.cpp
  lis/manager/manager.cpp
  lis/manager/processhandshaking.cpp
  lis/manager/processresults.cpp
  lis/manager/processorders.cpp
  programs/export/frmexport.cpp
  programs/layouteditor/controlitem.cpp
  # A variable named slots.
  platform/db/wallockobserver.cpp
  # Tests' own fixtures and helpers of the same name as another test file's (kResultJoin, Bound, Property,
  # kConfigurationRow, Fields, kSecond, entries(), kTwo..kSix, argc and argv, pdfText, RecordingManager;
  # adjustorLabel(), kitLabel() and curveLabel(), which would join another file's as overloads), and the
  # benchmarks' (kSamples, kResults, sideBySide, cpuSeconds, threadCpuMs).
  platform/db/tests/recordsetcolumns_test.cpp
  platform/db/tests/twowriters_test.cpp
  platform/db/tests/statement_test.cpp
  programs/controlchart/tests/pointsgrid_test.cpp
  programs/controlchart/tests/frmmoreinfo_test.cpp
  programs/controlchart/tests/trendscopefunctions_test.cpp
  programs/controlchart/tests/printouts_test.cpp
  programs/controlchart/tests/frmljgraph_test.cpp
  programs/reportbatch/tests/frmbulkpress_test.cpp
  bench/logs_bench.cpp
  bench/lisscreen_bench.cpp
  bench/db_bench.cpp
  bench/export_bench.cpp
  configuration/tests/lisconfig_test.cpp
  lis/manager/tests/processorders_test.cpp
  logs/tests/events_test.cpp
  programs/controlchart/tests/commentlist_test.cpp
  qcevaluation/tests/ruleselection_test.cpp
  kits/tests/kitlabeldecoder_test.cpp
)

# vl_unity_skip_sources(): marks VL_UNITY_SKIPPED_SOURCES in every folder of the build, since a source file's
# properties belong to the folder whose targets use it.
function(vl_unity_skip_sources)
  set(folders ${PROJECT_SOURCE_DIR})
  set(pending ${PROJECT_SOURCE_DIR})
  while(pending)
    list(POP_FRONT pending folder)
    get_property(children DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${children})
    list(APPEND pending ${children})
  endwhile()
  set(files)
  # A using-directive at namespace scope (a line that starts "using namespace") stays in force to the end
  # of the translation unit, in the sources after it in a batch too, wherever they reopen the namespace
  # or the global one: such a source of a library or program stays out of the batches. (Test sources are
  # left to the list above.)
  foreach(folder IN LISTS folders)
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(sources ${target} SOURCES)
      if(NOT sources)
        continue()
      endif()
      foreach(source IN LISTS sources)
        if(NOT source MATCHES "\\.cpp$" OR source MATCHES "(^|/)tests/")
          continue()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${folder} NORMALIZE OUTPUT_VARIABLE path)
        if(NOT EXISTS ${path} OR NOT path MATCHES "^${PROJECT_SOURCE_DIR}/")
          continue()
        endif()
        file(STRINGS ${path} directives REGEX "^using namespace ")
        if(directives)
          list(APPEND files ${path})
        endif()
      endforeach()
    endforeach()
  endforeach()
  foreach(source IN LISTS VL_UNITY_SKIPPED_SOURCES)
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${source})
      message(FATAL_ERROR "cmake/UnityBuild.cmake names ${source}, which does not exist")
    endif()
    list(APPEND files ${PROJECT_SOURCE_DIR}/${source})
  endforeach()
  set_source_files_properties(${files} DIRECTORY ${folders} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
