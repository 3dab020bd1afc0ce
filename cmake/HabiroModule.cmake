# One function declares a folder's library, one its tests.

# Compile options every target of ours carries: warnings on, and narrow literals in
# GBK (the program's code page) through GB18030, its superset.
function(habiro_target_options target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX,C>:-Wall -Wextra -fexec-charset=GB18030>)
  habiro_unity(${target})
endfunction()

# Unity builds: every file of ours parses thousands of lines of scene-graph, Qt and
# GoogleTest headers, which is most of a build; compiling a target's files in batches
# parses them once a batch. A file whose file-local names clash with a neighbour's is
# kept out with the source property SKIP_UNITY_BUILD_INCLUSION. HABIRO_UNITY=OFF builds
# file by file (what an editor's tools and a check of each file's own includes want).
option(HABIRO_UNITY "Compile each target's files in batches" ON)
set(HABIRO_UNITY_BATCH 8 CACHE STRING "Files compiled together in one batch")
function(habiro_unity target)
  if(HABIRO_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON
      UNITY_BUILD_BATCH_SIZE ${HABIRO_UNITY_BATCH})
    # In a batch every file is an included one, and the compiler would take each test
    # fixture in an anonymous namespace for a header's type with internal linkage.
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
  endif()
endfunction()

# Test and benchmark code carries line tables only, enough for a backtrace with files and
# lines: full debug information of their many expanded test macros costs compile and link
# time and is seldom read. The libraries they test keep theirs.
function(habiro_test_debug_info target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Debug>:-g1>)
endfunction()

# habiro_module(<name> [SHARED] [SOURCES ...] [SUBDIRS ...] [DEPS ...] [PRIVATE_DEPS ...])
# Sources default to every .cpp of the calling folder and of the sub-folders named in
# SUBDIRS (a folder grouped by concern stays one library). A folder with no sources yet
# is an interface library that forwards its dependencies.
function(habiro_module name)
  cmake_parse_arguments(M "SHARED" "" "SOURCES;SUBDIRS;DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT M_SOURCES)
    set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    foreach(sub IN LISTS M_SUBDIRS)
      list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp)
    endforeach()
    file(GLOB M_SOURCES CONFIGURE_DEPENDS ${patterns})
  endif()
  if(M_SOURCES)
    if(M_SHARED)
      add_library(${name} SHARED ${M_SOURCES})
    else()
      add_library(${name} STATIC ${M_SOURCES})
    endif()
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${M_DEPS} PRIVATE ${M_PRIVATE_DEPS})
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    habiro_target_options(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${M_DEPS})
  endif()
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/CMakeLists.txt)
    add_subdirectory(tests)
  endif()
endfunction()

# habiro_test(<name> LABELS <label>... [SOURCES ...] [GLOB <dir>] [DEPS ...] [MAIN gtest|none]
#             [LOCK <resource>])
# One executable; each GoogleTest case becomes its own CTest test with the labels
# (unit, gui, net, slow). Cases are listed when CTest runs, so executables that need a
# display are never started without one. Cases with the same LOCK never run at the same
# time (they share files, such as the program folder's settings).
function(habiro_test name)
  cmake_parse_arguments(T "" "GLOB;MAIN;TIMEOUT;LOCK;POINTER_CASES" "SOURCES;DEPS;LABELS" ${ARGN})
  set(sources ${T_SOURCES})
  if(T_GLOB)
    file(GLOB globbed CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${T_GLOB}/*.cpp)
    list(APPEND sources ${globbed})
  endif()
  if(NOT sources)
    return()
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  # A build under a sanitizer runs several times slower: its test time-outs are stretched
  # (scripts/check-threads configures 10).
  if(HABIRO_TEST_TIMEOUT_SCALE GREATER 1)
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * ${HABIRO_TEST_TIMEOUT_SCALE}")
  endif()
  # What the program writes to the user's folders goes to folders of the build, never to
  # the real home, however the executable is started.
  add_executable(${name} ${sources} ${PROJECT_SOURCE_DIR}/cmake/TestHome.cpp)
  set_source_files_properties(${PROJECT_SOURCE_DIR}/cmake/TestHome.cpp TARGET_DIRECTORY ${name}
    PROPERTIES COMPILE_DEFINITIONS "HABIRO_TEST_HOME=\"${CMAKE_BINARY_DIR}/tests/home\"")
  set_target_properties(${name} PROPERTIES AUTOMOC ON
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock)
  if(NOT T_MAIN STREQUAL "none")
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  habiro_target_options(${name})
  habiro_test_debug_info(${name})
  set(lock)
  if(T_LOCK)
    set(lock RESOURCE_LOCK ${T_LOCK})
  endif()
  # Listing the cases starts the executable (a gui one makes its QApplication): under a
  # sanitizer on a loaded machine that takes longer than CMake's default 5 s, and a
  # listing that times out drops the whole executable's cases from the run.
  set(discovery_timeout 30)
  if(HABIRO_TEST_TIMEOUT_SCALE GREATER 1)
    math(EXPR discovery_timeout "${discovery_timeout} * ${HABIRO_TEST_TIMEOUT_SCALE}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT ${discovery_timeout}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT} ${lock})
  # The discovery passes its properties on as one flat list, so a second label would be
  # read as a property name: the labels are set again, whole, on the discovered cases by a
  # file ctest reads after the discovery's own.
  list(LENGTH T_LABELS label_count)
  if(label_count GREATER 1)
    set(labels_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
    file(WRITE "${labels_file}"
      "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${T_LABELS}\")\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_file}")
  endif()
  # Cases that move the display's one mouse pointer and then rely on where it is (the gui
  # cases of one run share one X display) take the "pointer" lock, each case found by the
  # POINTER_CASES pattern of its name, besides any lock of its executable.
  if(T_POINTER_CASES)
    set(pointer_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_pointer.cmake")
    string(REPLACE "\\" "\\\\" pattern "${T_POINTER_CASES}") # a backslash as the file spells it
    set(pointer_locks ${T_LOCK} pointer)
    file(WRITE "${pointer_file}"
      "foreach(t IN LISTS ${name}_TESTS)\n"
      "  if(t MATCHES \"${pattern}\")\n"
      "    set_tests_properties(\"\${t}\" PROPERTIES RESOURCE_LOCK \"${pointer_locks}\")\n"
      "  endif()\n"
      "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${pointer_file}")
  endif()
endfunction()

# habiro_benchmark(<name> SOURCES ... [DEPS ...])
# A Google Benchmark executable in build/bench; run by hand, never part of the tests.
function(habiro_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_link_libraries(${name} PRIVATE ${B_DEPS} benchmark::benchmark benchmark::benchmark_main)
  habiro_target_options(${name})
  habiro_test_debug_info(${name})
endfunction()
