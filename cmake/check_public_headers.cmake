# The shell (src/) reaches each library through its public header only: no
# source of the shell, apart from its tests and their helpers, includes a
# header kept in a library's src/ folder unless it is that library's one
# header for the shell.
#   cmake -DROOT=<project source dir> -P check_public_headers.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT ROOT)
  message(FATAL_ERROR "ROOT is not set")
endif()

set(libraries game-client shared-signin system-monitor terminal file-manager engine-bridge security-suite
    remote-desktop)
# Libraries whose one header for the shell still sits in src/.
set(single_headers terminal/src/sessions.h file-manager/src/file_manager.h engine-bridge/src/policy.h)

file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/src/*.cpp ${ROOT}/src/*.h)
list(FILTER sources EXCLUDE REGEX "(_test\\.cpp|_test_util\\.h|/test_shell\\.h)$")
list(JOIN libraries "|" alternatives)
set(faults "")
foreach(source ${sources})
  file(STRINGS ${ROOT}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"(${alternatives})/src/")
  foreach(line ${lines})
    string(REGEX REPLACE ".*\"([^\"]+)\".*" "\\1" header "${line}")
    if(NOT header IN_LIST single_headers)
      string(APPEND faults "\n  ${source} includes ${header}")
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "library internals included by the shell (include the library's public header):${faults}")
endif()
list(LENGTH sources count)
message(STATUS "${count} shell sources include only public library headers")
