# Each library's OS side sits in its linux/ or windows/ folder.
if(WIN32)
  set(ZELVO_SIDE windows)
else()
  set(ZELVO_SIDE linux)
endif()

# Shared helpers for the project's CMake files.

set(ZELVO_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)
if(ZELVO_WARNINGS_AS_ERRORS)
  list(APPEND ZELVO_WARNINGS -Werror)
  # g++ 12 at -O3 sees overlapping copies inside std::string's replace and
  # append that cannot happen (GCC bug 105329); shown, but not fatal, so a
  # Release build with warnings as errors still builds.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    list(APPEND ZELVO_WARNINGS -Wno-error=restrict)
  endif()
endif()

if(ZELVO_FUZZ)
  # Everything gets the coverage hooks; only the fuzz targets link libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(ZELVO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(ZELVO_SANITIZE_THREAD)
  if(ZELVO_SANITIZE)
    message(FATAL_ERROR "ThreadSanitizer and AddressSanitizer cannot share a build")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# zelvo_library(<target> DIR <folder> [DEPS <libs>...])
# Compiles every *.cpp in the folder that is not a *_test.cpp into a static library.
# Include paths are relative to the project root: #include "base/url.h".
function(zelvo_library target)
  cmake_parse_arguments(ARG "" "DIR" "DEPS;EXCLUDE" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  foreach(ex ${ARG_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "${ex}")
  endforeach()
  if(NOT sources)
    # Header-only so far.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    return()
  endif()
  zelvo_static_library(${target} "${sources}" "${ARG_DEPS}")
endfunction()

# A static library of the given sources, with the project's include paths and warnings.
function(zelvo_static_library target sources deps)
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_compile_options(${target} PRIVATE ${ZELVO_WARNINGS})
  target_link_libraries(${target} PUBLIC ${deps})
endfunction()

# A GoogleTest program of the given sources, linked with the test kit and the
# games build's panel address.
function(zelvo_test_program target sources deps panel)
  add_executable(${target} ${sources})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_compile_options(${target} PRIVATE ${ZELVO_WARNINGS})
  target_compile_definitions(${target} PRIVATE ZELVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                               ZELVO_BINARY_DIR="${PROJECT_BINARY_DIR}")
  target_link_libraries(${target} PRIVATE ${deps} zelvo_test_kit GTest::gtest_main GTest::gmock)
  zelvo_link_panel(${target} ${panel})
endfunction()

# zelvo_tests(<target> DIR <folder> [DEPS <libs>...] [LABELS <labels>...] [PANEL <build>])
# Every *_test.cpp in the folder goes into one GoogleTest binary registered with CTest,
# linked with the panel address of the games build unless PANEL names another.
function(zelvo_tests target)
  cmake_parse_arguments(ARG "" "DIR;PANEL" "DEPS;LABELS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${ARG_DIR}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  if(NOT ARG_PANEL)
    set(ARG_PANEL games)
  endif()
  zelvo_test_program(${target} "${sources}" "${ARG_DEPS}" ${ARG_PANEL})
  # A test that hangs fails after two minutes instead of holding up the run.
  gtest_discover_tests(${target} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT 120 DISCOVERY_TIMEOUT 60)
endfunction()
