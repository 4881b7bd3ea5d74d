# TestChunks.cmake — read by ctest (through a test program's include file): lists the
# program's test cases and registers them, a group of cases of one suite per ctest test, so
# that one process runs the group. The suites named slow keep one process per case.
#
# sonavo_register_test_chunks(<program> <tests file> <label> <working folder>
#                             <chunk size> <per-case suites regex> <environment>)
# A chunk size of 1 registers every case alone. The list is written to <tests file> and
# made again only when the program, the calling include file or this script is newer.

set(SONAVO_TEST_CHUNKS_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

# The per-case timeout; a chunk gets 20 s more per further case, up to 300 s. A case of
# the slow suites (daemons, child programs, long computations) may take the whole 300 s on
# two loaded cores.
set(SONAVO_CASE_TIMEOUT 120)
set(SONAVO_SLOW_CASE_TIMEOUT 300)
set(SONAVO_CHUNK_TIMEOUT_STEP 20)
set(SONAVO_CHUNK_TIMEOUT_CAP 300)

# Brackets quote any text for a CMake script, whatever it contains.
function(sonavo_chunks_quote out text)
  set(equals "=")
  while(text MATCHES "\\]${equals}\\]")
    string(APPEND equals "=")
  endwhile()
  set(${out} "[${equals}[${text}]${equals}]" PARENT_SCOPE)
endfunction()

# Appends to `script` the lines registering test `name` that runs `program` with `filter`.
macro(sonavo_chunks_add name filter timeout)
  sonavo_chunks_quote(quoted_name "${name}")
  sonavo_chunks_quote(quoted_program "${program}")
  sonavo_chunks_quote(quoted_filter "--gtest_filter=${filter}")
  sonavo_chunks_quote(quoted_folder "${folder}")
  sonavo_chunks_quote(quoted_label "${label}")
  sonavo_chunks_quote(quoted_environment "${environment}")
  string(APPEND script
    "add_test(${quoted_name} ${quoted_program} ${quoted_filter} --gtest_also_run_disabled_tests)\n"
    "set_tests_properties(${quoted_name} PROPERTIES LABELS ${quoted_label} TIMEOUT ${timeout}"
    " WORKING_DIRECTORY ${quoted_folder} ENVIRONMENT ${quoted_environment}"
    # A filter that no longer names a case runs nothing and would pass.
    " FAIL_REGULAR_EXPRESSION [==[\\] Running 0 tests]==]")
endmacro()

function(sonavo_register_test_chunks program tests_file label folder chunk_size per_case environment)
  set(settings "${CMAKE_CURRENT_LIST_FILE}")  # the include file that calls
  get_filename_component(program_name "${program}" NAME)
  if(NOT EXISTS "${program}")
    # Not built: a test that fails and says so.
    add_test("${program_name}_NOT_BUILT" "${program}")
    set_tests_properties("${program_name}_NOT_BUILT" PROPERTIES LABELS "${label}")
    return()
  endif()
  if(EXISTS "${tests_file}" AND "${tests_file}" IS_NEWER_THAN "${program}"
     AND "${tests_file}" IS_NEWER_THAN "${settings}" AND "${tests_file}" IS_NEWER_THAN "${SONAVO_TEST_CHUNKS_SCRIPT}")
    include("${tests_file}")
    return()
  endif()

  execute_process(COMMAND "${program}" --gtest_list_tests
    WORKING_DIRECTORY "${folder}"
    TIMEOUT 60
    RESULT_VARIABLE result
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    # The listing failed: a test that runs it again, so the output shows why; nothing is
    # written, so the next run lists again.
    add_test("${program_name}_NOT_LISTED" "${program}" --gtest_list_tests)
    set_tests_properties("${program_name}_NOT_LISTED" PROPERTIES LABELS "${label}"
                         WORKING_DIRECTORY "${folder}" ENVIRONMENT "${environment}")
    return()
  endif()

  # "Suite." lines, each followed by its "  Case" lines; typed and value-parameterized
  # names carry a "  # ..." comment, which is dropped first.
  string(REGEX REPLACE "  #[^\n]*" "" listing "${listing}")
  string(REGEX REPLACE "[][;\\\\\"]" "" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites)
  set(suite)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z0-9_/]+)\\.$")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
      set(cases_${suite})
    elseif(suite AND line MATCHES "^  ([A-Za-z0-9_/]+)$")
      list(APPEND cases_${suite} "${CMAKE_MATCH_1}")
    endif()
  endforeach()

  set(script "")
  set(count 0)
  foreach(suite IN LISTS suites)
    set(enabled)
    foreach(case IN LISTS cases_${suite})
      if(suite MATCHES "(^|/)DISABLED_" OR case MATCHES "^DISABLED_")
        # Listed as ctest shows a disabled case: not run unless asked for by name.
        sonavo_chunks_add("${suite}.${case}" "${suite}.${case}" ${SONAVO_CASE_TIMEOUT})
        string(APPEND script " DISABLED TRUE)\n")
      else()
        list(APPEND enabled "${case}")
      endif()
    endforeach()
    list(LENGTH enabled total)
    if(total EQUAL 0)
      continue()
    endif()
    math(EXPR count "${count} + ${total}")
    if(chunk_size LESS_EQUAL 1 OR (NOT per_case STREQUAL "" AND suite MATCHES "${per_case}"))
      set(case_timeout ${SONAVO_CASE_TIMEOUT})
      if(NOT per_case STREQUAL "" AND suite MATCHES "${per_case}")
        set(case_timeout ${SONAVO_SLOW_CASE_TIMEOUT})
      endif()
      foreach(case IN LISTS enabled)
        sonavo_chunks_add("${suite}.${case}" "${suite}.${case}" ${case_timeout})
        string(APPEND script " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==])\n")
      endforeach()
      continue()
    endif()
    # Chunks of even size, none larger than chunk_size: "Suite" when one holds the suite,
    # else "Suite#1", "Suite#2", ...
    math(EXPR chunks "(${total} + ${chunk_size} - 1) / ${chunk_size}")
    math(EXPR size "(${total} + ${chunks} - 1) / ${chunks}")
    set(index 0)
    set(chunk 0)
    while(index LESS total)
      math(EXPR chunk "${chunk} + 1")
      math(EXPR end "${index} + ${size}")
      if(end GREATER total)
        set(end ${total})
      endif()
      set(filter "")
      set(members 0)
      while(index LESS end)
        list(GET enabled ${index} case)
        if(members GREATER 0)
          string(APPEND filter ":")
        endif()
        string(APPEND filter "${suite}.${case}")
        math(EXPR index "${index} + 1")
        math(EXPR members "${members} + 1")
      endwhile()
      math(EXPR timeout "${SONAVO_CASE_TIMEOUT} + ${SONAVO_CHUNK_TIMEOUT_STEP} * (${members} - 1)")
      if(timeout GREATER SONAVO_CHUNK_TIMEOUT_CAP)
        set(timeout ${SONAVO_CHUNK_TIMEOUT_CAP})
      endif()
      if(chunks EQUAL 1)
        set(name "${suite}")
      else()
        set(name "${suite}#${chunk}")
      endif()
      sonavo_chunks_add("${name}" "${filter}" ${timeout})
      # Skipped only when every case of the chunk skipped: one skip among passes (or
      # failures) must not hide the rest.
      if(members EQUAL 1)
        string(APPEND script " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\] 1 test,]==])\n")
      else()
        string(APPEND script " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\] ${members} tests,]==])\n")
      endif()
    endwhile()
  endforeach()
  string(PREPEND script "# ${count} enabled cases of ${program}, listed by TestChunks.cmake.\n")

  # Written whole, then moved in place: a ctest run beside this one reads the old or the new.
  string(RANDOM LENGTH 8 token)
  file(WRITE "${tests_file}.${token}" "${script}")
  file(RENAME "${tests_file}.${token}" "${tests_file}")
  include("${tests_file}")
endfunction()
