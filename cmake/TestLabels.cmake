# CTest labels come from the test sources, so that a new test edits only its own file:
#   // Test labels: LABEL...                 the next TEST, TEST_F or TEST_P in the file
#   // Test labels for this file: LABEL...   every test in the file
# and from one naming convention: a suite named *Process starts the single-instance programs as real
# processes, which is linux-only, one at a time (a shared resource lock) and started first.
#
# The labels in use:
#   linux-only   needs fork, xdotool, an Xvfb of its own or the build machine's tools: not run under Wine.
#                A file labelled so is left out of builds for other systems.
#   realtime     its verdict depends on meeting a real-time window (the pedal's 300 ms, the pauses)
#   long         real time of its own of 20 s or more (a whole manual stream, a whole random update)
#   needs-focus  its window must be the active one
#   writes-png   writes PNG snapshots, for which the Windows build carries no codec
#
# Beside the labels, a realtime test may say how its missed real-time window reads in its output:
#   // Rerun excuse: TEXT                 the next TEST, TEST_F or TEST_P in the file
#   // Rerun excuse for this file: TEXT   every test after it in the file
# (several lines are alternatives). scripts/test-windows gives realtime tests a second run; one that needs it
# fails the run unless its first failure's output holds one of its texts, as written. A realtime test
# without any text is let pass on its second run, and listed at the end of the run like every other.
# scripts/lib/reruns.sh reads these lines; this file does not.

# Reads the labels of the tests in sources. Sets, in the caller:
#   UPDATER_TEST_GROUPS          one name per distinct combination of labels and kind
#   UPDATER_TEST_GROUP_<g>       the gtest filter of that group's tests
#   UPDATER_TEST_LABELS_<g>      its labels, a list
#   UPDATER_TEST_PROCESS_<g>     TRUE for the *Process suites
#   UPDATER_TEST_LABELLED        the filter of every test in some group
#   UPDATER_TEST_LINUX_ONLY_FILES the sources labelled linux-only as a whole
function(updater_read_test_labels)
  set(groups "")
  set(labelled "")
  set(linux_only_files "")
  foreach(source IN LISTS ARGN)
    file(STRINGS "${source}" lines REGEX "^(// Test labels|TEST(_F|_P)? *\\()")
    get_filename_component(file_name "${source}" NAME)
    set(file_labels "")
    set(next_labels "")
    foreach(line IN LISTS lines)
      if(line MATCHES "^// Test labels for this file: *(.*)$")
        string(REGEX REPLACE " +" ";" file_labels "${CMAKE_MATCH_1}")
        if("linux-only" IN_LIST file_labels)
          list(APPEND linux_only_files "${source}")
        endif()
      elseif(line MATCHES "^// Test labels: *(.*)$")
        string(REGEX REPLACE " +" ";" next_labels "${CMAKE_MATCH_1}")
      elseif(line MATCHES "^TEST(_F|_P)? *\\( *([A-Za-z0-9_]+) *, *([A-Za-z0-9_]+)")
        set(macro "${CMAKE_MATCH_1}")
        set(suite "${CMAKE_MATCH_2}")
        set(name "${CMAKE_MATCH_3}")
        set(labels ${file_labels} ${next_labels})
        set(next_labels "")
        set(process FALSE)
        if(suite MATCHES "Process$")
          set(process TRUE)
          list(APPEND labels linux-only)
        endif()
        if(NOT labels)
          continue()
        endif()
        list(REMOVE_DUPLICATES labels)
        list(SORT labels)
        string(REPLACE ";" "_" group "${labels}")
        string(REPLACE "-" "_" group "${group}")
        if(process)
          set(group "process_${group}")
        endif()
        # A parameterised test is listed as Instantiation/Suite.Name/Parameter.
        if(macro STREQUAL "_P")
          set(pattern "*/${suite}.${name}/*")
        else()
          set(pattern "${suite}.${name}")
        endif()
        if(NOT group IN_LIST groups)
          list(APPEND groups ${group})
          set(UPDATER_TEST_LABELS_${group} "${labels}" PARENT_SCOPE)
          set(UPDATER_TEST_PROCESS_${group} ${process} PARENT_SCOPE)
          set(filter_${group} "")
        endif()
        list(APPEND filter_${group} "${pattern}")
        list(APPEND labelled "${pattern}")
      endif()
    endforeach()
  endforeach()
  foreach(group IN LISTS groups)
    list(REMOVE_DUPLICATES filter_${group})
    string(REPLACE ";" ":" filter "${filter_${group}}")
    set(UPDATER_TEST_GROUP_${group} "${filter}" PARENT_SCOPE)
  endforeach()
  list(REMOVE_DUPLICATES labelled)
  string(REPLACE ";" ":" labelled "${labelled}")
  set(UPDATER_TEST_GROUPS "${groups}" PARENT_SCOPE)
  set(UPDATER_TEST_LABELLED "${labelled}" PARENT_SCOPE)
  set(UPDATER_TEST_LINUX_ONLY_FILES "${linux_only_files}" PARENT_SCOPE)
endfunction()
