# tolvar_glob_library(NAME <target> DIRS <dir>... [EXCLUDE <regex>] [LINK <lib>...] [INCLUDE <dir>...]
#                     [PRIVATE_LINK <lib>...] [PRIVATE_INCLUDE <dir>...])
# A static library made of every .cpp below the given folders. INCLUDE and LINK are published to
# its users, the PRIVATE_ ones only used to build it. When there are no sources yet it is an
# INTERFACE library, so the targets above it link either way.
function(tolvar_glob_library)
  cmake_parse_arguments(A "" "NAME;EXCLUDE" "DIRS;LINK;INCLUDE;PRIVATE_LINK;PRIVATE_INCLUDE" ${ARGN})
  set(srcs)
  foreach(d IN LISTS A_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${d}/*.cpp" "${d}/*.S")
    list(APPEND srcs ${found})
  endforeach()
  if(A_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${A_EXCLUDE}")
  endif()
  if(srcs)
    add_library(${A_NAME} STATIC ${srcs})
    target_include_directories(${A_NAME} PUBLIC ${A_INCLUDE} PRIVATE ${A_PRIVATE_INCLUDE})
    target_link_libraries(${A_NAME} PUBLIC ${A_LINK} PRIVATE ${A_PRIVATE_LINK})
  else()
    add_library(${A_NAME} INTERFACE)
    target_include_directories(${A_NAME} INTERFACE ${A_INCLUDE})
    target_link_libraries(${A_NAME} INTERFACE ${A_LINK})
  endif()
endfunction()

# tolvar_gtest(<target> SOURCES <file>... LINK <lib>...)
# One GoogleTest executable; each test case becomes a CTest test.
function(tolvar_gtest target)
  cmake_parse_arguments(A "" "" "SOURCES;LINK;PROPERTIES" ${ARGN})
  add_executable(${target} ${A_SOURCES})
  target_link_libraries(${target} PRIVATE ${A_LINK} GTest::gtest GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${A_PROPERTIES})
endfunction()

# tolvar_editor_gtest(<target> SOURCES <file>... [LINK <lib>...] [PROPERTIES ...])
# A test of the editor on the harness (tests/editor_support): reference PNGs are read from
# reference/ beside the test's CMakeLists.txt, failure images go to the test's build folder.
function(tolvar_editor_gtest target)
  cmake_parse_arguments(A "" "" "SOURCES;LINK;PROPERTIES" ${ARGN})
  tolvar_gtest(${target} SOURCES ${A_SOURCES} LINK editor_support ${A_LINK} PROPERTIES ${A_PROPERTIES})
  target_compile_definitions(${target} PRIVATE
    TOLVAR_REFERENCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/reference"
    TOLVAR_ARTIFACT_DIR="${CMAKE_CURRENT_BINARY_DIR}/failed_references")
endfunction()

# tolvar_loads_product(<target>)
# A program of the plug-in test host (a test, a benchmark, a helper) that loads the built product
# binaries with dlopen: the host's headers, the binaries' paths, built after them, and the host's
# allocation and lock counters exported, so that the plug-in's calls land there.
function(tolvar_loads_product target)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/host/src
    ${PROJECT_SOURCE_DIR}/host/include ${PROJECT_SOURCE_DIR}/tests/plugin_host)
  add_dependencies(${target} tolvar_plugin)
  target_compile_definitions(${target} PRIVATE
    TOLVAR_TEST_CLAP="$<TARGET_PROPERTY:tolvar_plugin,TOLVAR_CLAP_FILE>"
    TOLVAR_TEST_VST3_BUNDLE="$<TARGET_PROPERTY:tolvar_plugin,TOLVAR_VST3_BUNDLE>"
    TOLVAR_TEST_VST3_SO="$<TARGET_FILE:tolvar_plugin>")
  target_link_options(${target} PRIVATE -rdynamic)
endfunction()
