# The Windows build on this Linux machine (MinGW-w64, tests under wine).
# Debian packages no MinGW build of ICU, libcurl, OpenSSL or brotli, and
# WebView2 is not here, so what needs them is left out: downloads and hashing,
# the packed assets and manifests, the sign-in's transport and the commands
# that need them, a webview backend with a window and the shell itself (the
# webview's headless backend and the other commands build). In place
# of ICU, base/no_icu/ answers the Unicode properties from ranges the build
# machine's ICU writes out, lower-cases through the system, and does IDNA for
# ASCII domains only (so the URL tests stay Linux's). Everything else is built
# from the same sources as on Linux, with the windows/ sides, and its tests run
# under wine.

find_program(ZELVO_WINE NAMES wine wine64 REQUIRED)
find_program(ZELVO_WINESERVER NAMES wineserver REQUIRED)
# A prefix of the build's own, so no user's wine setup is read or changed.
set(ZELVO_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(ZELVO_WINE_ENV WINEPREFIX=${ZELVO_WINEPREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= DISPLAY=)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env ${ZELVO_WINE_ENV} ${ZELVO_WINE})

# nlohmann/json is header-only: the build machine's copy serves. Only its
# folder goes on the include path, not the rest of /usr/include.
find_path(ZELVO_NLOHMANN_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH REQUIRED)
set(host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${host_headers})
file(CREATE_LINK ${ZELVO_NLOHMANN_INCLUDE}/nlohmann ${host_headers}/nlohmann SYMBOLIC)
add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE ${host_headers})
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)

# GoogleTest from Debian's sources, built with the cross compiler.
set(ZELVO_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${ZELVO_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(lib gtest gtest_main gmock)
  if(NOT TARGET GTest::${lib})
    add_library(GTest::${lib} ALIAS ${lib})
  endif()
endforeach()

# The Unicode properties of base/text, written out by the build machine's ICU.
set(gen ${PROJECT_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${gen}/base)
set(ZELVO_HOST_CXX c++ CACHE STRING "The build machine's C++ compiler (for tools run during the build)")
set(ranges_tool ${CMAKE_BINARY_DIR}/host-tools/unicode_ranges)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/host-tools)
add_custom_command(
  OUTPUT ${gen}/base/unicode_ranges.inc
  # The tool asks the same code as the ICU build, so both answer alike.
  COMMAND ${ZELVO_HOST_CXX} -std=c++20 -O1 -I${PROJECT_SOURCE_DIR} -o ${ranges_tool}
          ${PROJECT_SOURCE_DIR}/tools/unicode_ranges/unicode_ranges.cpp ${PROJECT_SOURCE_DIR}/base/unicode_class.cpp -licuuc
  COMMAND ${ranges_tool} ${gen}/base/unicode_ranges.inc
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/unicode_ranges/unicode_ranges.cpp ${PROJECT_SOURCE_DIR}/base/unicode_class.cpp
  COMMENT "Writing Unicode property ranges with the build machine's ICU"
  VERBATIM)

# zelvo_windows_library(<target> SOURCES <files>... [DEPS <libs>...])
function(zelvo_windows_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  list(TRANSFORM ARG_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/)
  zelvo_static_library(${target} "${ARG_SOURCES}" "${ARG_DEPS}")
endfunction()

# zelvo_windows_tests(<target> SOURCES <files>... [DEPS <libs>...] [SKIP <tests>...] [PANEL <build>])
# One GoogleTest program, run under wine as one CTest test labelled windows:
# a wine start per test case would take longer than the tests. SKIP names
# shared tests that lean on a Linux facility. It links the panel address of
# the games build unless PANEL names another.
function(zelvo_windows_tests target)
  cmake_parse_arguments(ARG "" "PANEL" "SOURCES;DEPS;SKIP" ${ARGN})
  if(NOT ARG_PANEL)
    set(ARG_PANEL games)
  endif()
  list(TRANSFORM ARG_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/)
  zelvo_test_program(${target} "${ARG_SOURCES}" "${ARG_DEPS}" ${ARG_PANEL})
  add_dependencies(${target} zelvo_win_child zelvo_win_fake_program)
  set(filter "")
  if(ARG_SKIP)
    list(JOIN ARG_SKIP ":" skipped)
    set(filter "--gtest_filter=-${skipped}")
  endif()
  add_test(NAME ${target} COMMAND ${target} --gtest_brief=1 ${filter})
  set_tests_properties(${target} PROPERTIES LABELS windows TIMEOUT 300 FIXTURES_REQUIRED wine)
endfunction()

# The wine prefix is made once before the tests (its first start takes a
# while) and its server stopped after them, so nothing outlives the run. The
# setup waits until wineboot's own processes and server have gone: a test
# started while they still came up could hang for good on a loaded machine.
add_test(NAME wine_prefix COMMAND ${CMAKE_COMMAND} -E env ${ZELVO_WINE_ENV}
         sh -c "\"$0\" wineboot --init && \"$1\" -w" ${ZELVO_WINE} ${ZELVO_WINESERVER})
# (wineserver -k fails when the server has already gone by itself.)
add_test(NAME wine_server_stop COMMAND sh -c "\"$0\" -k; \"$0\" -w; exit 0" ${ZELVO_WINESERVER})
set_tests_properties(wine_server_stop PROPERTIES ENVIRONMENT "WINEPREFIX=${ZELVO_WINEPREFIX}")
set_tests_properties(wine_prefix PROPERTIES LABELS windows FIXTURES_SETUP wine TIMEOUT 300)
set_tests_properties(wine_server_stop PROPERTIES LABELS windows FIXTURES_CLEANUP wine TIMEOUT 60)

# --- libraries -------------------------------------------------------------

zelvo_windows_library(zelvo_base
  SOURCES base/glob.cpp base/os_text.cpp base/process.cpp base/strict_json.cpp base/text.cpp base/upload.cpp
          base/url.cpp base/url_host.cpp base/url_pattern.cpp base/windows_command_line.cpp base/xdg.cpp
          base/no_icu/idna.cpp base/no_icu/unicode_class.cpp base/windows/process.cpp
  DEPS nlohmann_json::nlohmann_json)
target_sources(zelvo_base PRIVATE ${gen}/base/unicode_ranges.inc)

zelvo_windows_library(zelvo_test_kit SOURCES tests/kit/kit.cpp tests/kit/windows/kit.cpp tests/kit/windows/programs.cpp
                      DEPS zelvo_base GTest::gtest)

# The whole platform seam builds: every shared file and the windows/ side.
file(GLOB platform_sources CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
     ${PROJECT_SOURCE_DIR}/platform/*.cpp ${PROJECT_SOURCE_DIR}/platform/windows/*.cpp)
list(FILTER platform_sources EXCLUDE REGEX "_test\\.cpp$")
zelvo_windows_library(zelvo_platform SOURCES ${platform_sources} DEPS zelvo_base advapi32 shell32 ole32)

# Without range_fetcher (libcurl) and sha256 (OpenSSL); the tests below link
# only what needs neither.
zelvo_windows_library(zelvo_game_client
  SOURCES game-client/src/early_join.cpp game-client/src/game_dir.cpp game-client/src/game_error.cpp
          game-client/src/game_state.cpp game-client/src/install_plan.cpp game-client/src/install_record.cpp
          game-client/src/launch.cpp game-client/src/manifest.cpp game-client/src/progress_tracker.cpp
          game-client/src/url_policy.cpp game-client/src/windows/platform.cpp game-client/src/windows/staged_file.cpp
          game-client/src/windows/game_process.cpp
  DEPS zelvo_base zelvo_platform nlohmann_json::nlohmann_json)

# The file manager: the portable rules with the Win32 side (listings and
# reparse tags, drives and known folders, the shell's recycle bin).
file(GLOB file_manager_sources CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
     ${PROJECT_SOURCE_DIR}/file-manager/src/*.cpp ${PROJECT_SOURCE_DIR}/file-manager/src/windows/*.cpp)
list(FILTER file_manager_sources EXCLUDE REGEX "_test\\.cpp$")
zelvo_windows_library(zelvo_file_manager SOURCES ${file_manager_sources}
                      DEPS zelvo_base nlohmann_json::nlohmann_json ole32 shell32 uuid)

zelvo_windows_library(zelvo_context SOURCES context/data_folder.cpp context/semver.cpp DEPS zelvo_base zelvo_platform)

file(GLOB terminal_sources CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
     ${PROJECT_SOURCE_DIR}/terminal/src/*.cpp ${PROJECT_SOURCE_DIR}/terminal/src/windows/*.cpp)
list(FILTER terminal_sources EXCLUDE REGEX "_test\\.cpp$")
zelvo_windows_library(zelvo_terminal SOURCES ${terminal_sources} DEPS zelvo_base nlohmann_json::nlohmann_json)

# The system monitor's portable layer with its Windows tools (PowerShell,
# taskkill, cmd) and its Windows host.
file(GLOB sysmon_windows_sources CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
     ${PROJECT_SOURCE_DIR}/system-monitor/src/windows/*.cpp)
list(FILTER sysmon_windows_sources EXCLUDE REGEX "_test\\.cpp$")
zelvo_windows_library(zelvo_system_monitor
  SOURCES system-monitor/src/gpu_sampler.cpp system-monitor/src/gpus.cpp system-monitor/src/numbers.cpp
          system-monitor/src/processes.cpp system-monitor/src/run_hidden.cpp system-monitor/src/snapshot.cpp
          system-monitor/src/windows_tools.cpp ${sysmon_windows_sources}
  DEPS zelvo_base nlohmann_json::nlohmann_json
       advapi32 iphlpapi netapi32 ntdll ole32 oleaut32 powrprof psapi wbemuuid)

# The shared sign-in without its libcurl transport, and so without the jobs
# and the session that use one.
zelvo_windows_library(zelvo_shared_signin
  SOURCES shared-signin/src/folder.cpp shared-signin/src/net.cpp shared-signin/src/record.cpp shared-signin/src/url.cpp
  DEPS zelvo_base zelvo_platform nlohmann_json::nlohmann_json)

# The security suite's engines, whole: the firewall, the connections and the
# mirror check run netsh, netstat and curl as programs, so no libcurl is needed.
file(GLOB security_suite_sources CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
     ${PROJECT_SOURCE_DIR}/security-suite/src/*.cpp ${PROJECT_SOURCE_DIR}/security-suite/src/windows/*.cpp)
list(FILTER security_suite_sources EXCLUDE REGEX "_test\\.cpp$")
zelvo_windows_library(zelvo_security_suite SOURCES ${security_suite_sources}
                      DEPS zelvo_base zelvo_platform nlohmann_json::nlohmann_json)

# The remote-desktop engine search and runs (elevation through the platform seam).
zelvo_windows_library(zelvo_remote_desktop SOURCES remote-desktop/src/engine.cpp
                      DEPS zelvo_base zelvo_platform nlohmann_json::nlohmann_json)

# Of the shell itself only what reads no URL and draws nothing: the page
# language reader and the app store's installer run and folder, its
# installed-program scan and its launch.
zelvo_windows_library(zelvo_shell_startup SOURCES src/shell/page_language.cpp DEPS zelvo_base)
zelvo_windows_library(zelvo_dorvan
  SOURCES src/dorvan/installer.cpp src/dorvan/private_folder.cpp src/dorvan/installed_apps.cpp src/dorvan/launch.cpp
          src/dorvan/windows/installed_apps.cpp src/dorvan/windows/launch.cpp
  DEPS zelvo_base zelvo_platform nlohmann_json::nlohmann_json)

# --- programs the tests start ------------------------------------------------

# zelvo_windows_test_helper(<target> <source in tests/kit/windows/>): a wide-
# character console program beside the test programs.
function(zelvo_windows_test_helper target source)
  add_executable(${target} ${PROJECT_SOURCE_DIR}/tests/kit/windows/${source})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_options(${target} PRIVATE ${ZELVO_WARNINGS})
  target_link_options(${target} PRIVATE -municode)
endfunction()

# The child program the runner and launch tests start.
zelvo_windows_test_helper(zelvo_win_child child.cpp)

# What test::FakeProgram puts on PATH.
zelvo_windows_test_helper(zelvo_win_fake_program fake_program.cpp)

# The terminal tests' shell, which reads and prints through its console.
zelvo_windows_test_helper(zelvo_win_console_shell console_shell.cpp)

# PowerShell in the system monitor's priority tests, which put it first on
# PATH as powershell.exe (wine's own is a stub).
zelvo_windows_test_helper(zelvo_win_fake_powershell fake_powershell.cpp)

# --- tests -----------------------------------------------------------------

zelvo_windows_tests(kit_windows_tests SOURCES tests/kit/windows/programs_test.cpp DEPS zelvo_base)
zelvo_windows_tests(base_windows_tests
  SOURCES base/file_text_test.cpp base/glob_test.cpp base/guarded_test.cpp base/strict_json_test.cpp base/text_test.cpp
          base/upload_test.cpp base/windows_command_line_test.cpp base/windows/hresult_test.cpp
          base/windows/process_test.cpp
  DEPS zelvo_base)
file(GLOB platform_tests CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
     ${PROJECT_SOURCE_DIR}/platform/*_test.cpp ${PROJECT_SOURCE_DIR}/platform/windows/*_test.cpp)
zelvo_windows_tests(platform_windows_tests SOURCES ${platform_tests} DEPS zelvo_platform)
zelvo_windows_tests(game_client_windows_tests
  SOURCES game-client/src/early_join_test.cpp game-client/src/install_plan_test.cpp
          game-client/src/install_record_test.cpp game-client/src/manifest_test.cpp game-client/src/url_policy_test.cpp
          game-client/src/windows/launch_test.cpp game-client/src/windows/platform_test.cpp
  DEPS zelvo_game_client
  # Fails a write through a link to /dev/full.
  SKIP WriteRecord.FailureBeforeTheRenameKeepsThePreviousRecord)
target_compile_definitions(game_client_windows_tests PRIVATE GAME_TESTDATA="${PROJECT_SOURCE_DIR}/game-client/testdata")
file(GLOB file_manager_tests CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
     ${PROJECT_SOURCE_DIR}/file-manager/src/*_test.cpp ${PROJECT_SOURCE_DIR}/file-manager/src/windows/*_test.cpp)
zelvo_windows_tests(file_manager_windows_tests SOURCES ${file_manager_tests} DEPS zelvo_file_manager
  # Lower case through the system knows no final sigma and maps İ to a
  # plain i (base/no_icu/).
  SKIP ListingOrder.FinalSigmaLowerCasesByItsContext Inspect.SearchLowerCasesFully)
# The UI language again under Persian and Arabic user locales (wine takes
# the Windows UI language from LC_ALL).
foreach(run "fa_IR.UTF-8;1" "ar_EG.UTF-8;0" "en_US.UTF-8;0")
  list(GET run 0 locale)
  list(GET run 1 persian)
  add_test(NAME platform_windows_ui_language_${locale}
           COMMAND platform_windows_tests --gtest_brief=1 --gtest_filter=UiLanguage.*)
  set_tests_properties(platform_windows_ui_language_${locale} PROPERTIES LABELS windows TIMEOUT 120
                       FIXTURES_REQUIRED wine ENVIRONMENT "LC_ALL=${locale};ZELVO_TEST_UI_PERSIAN=${persian}")
endforeach()
zelvo_windows_tests(shell_windows_tests
  SOURCES src/shell/windows/page_language_test.cpp src/dorvan/windows/installer_test.cpp
          src/dorvan/windows/launch_test.cpp
  DEPS zelvo_shell_startup zelvo_dorvan)
# Without the signature's digest test, which needs the game client's SHA-256 (OpenSSL).
file(GLOB security_suite_tests CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
     ${PROJECT_SOURCE_DIR}/security-suite/src/*_test.cpp ${PROJECT_SOURCE_DIR}/security-suite/src/windows/*_test.cpp)
list(FILTER security_suite_tests EXCLUDE REGEX "signature_digest_test\\.cpp$")
zelvo_windows_tests(security_suite_windows_tests SOURCES ${security_suite_tests} DEPS zelvo_security_suite)
zelvo_windows_tests(remote_desktop_windows_tests
  SOURCES remote-desktop/src/engine_test.cpp remote-desktop/src/windows/engine_test.cpp
  DEPS zelvo_remote_desktop)
zelvo_windows_tests(shared_signin_windows_tests
  SOURCES shared-signin/src/record_test.cpp shared-signin/src/url_test.cpp shared-signin/src/windows/folder_test.cpp
  DEPS zelvo_shared_signin)
file(GLOB sysmon_windows_tests CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
     ${PROJECT_SOURCE_DIR}/system-monitor/src/windows/*_test.cpp)
zelvo_windows_tests(system_monitor_windows_tests
  SOURCES system-monitor/src/gpus_test.cpp system-monitor/src/processes_test.cpp system-monitor/src/snapshot_test.cpp
          ${sysmon_windows_tests}
  DEPS zelvo_system_monitor)
add_dependencies(system_monitor_windows_tests zelvo_win_fake_powershell)
zelvo_windows_tests(context_windows_tests SOURCES context/semver_test.cpp context/windows/data_folder_test.cpp DEPS zelvo_context)
file(GLOB terminal_tests CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
     ${PROJECT_SOURCE_DIR}/terminal/src/*_test.cpp ${PROJECT_SOURCE_DIR}/terminal/src/windows/*_test.cpp)
zelvo_windows_tests(terminal_windows_tests SOURCES ${terminal_tests} DEPS zelvo_terminal)
add_dependencies(terminal_windows_tests zelvo_win_console_shell)

# --- the webview layer and the commands --------------------------------------

# The webview layer's shared code and its headless backend, which the command
# tests run the real dispatcher and bridge on (no window system needed).
file(GLOB webview_sources CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/webview/*.cpp)
list(FILTER webview_sources EXCLUDE REGEX "_test\\.cpp$")
zelvo_windows_library(zelvo_webview SOURCES ${webview_sources}
                      DEPS zelvo_base zelvo_platform nlohmann_json::nlohmann_json)
zelvo_windows_library(zelvo_webview_headless SOURCES webview/headless/headless_app.cpp DEPS zelvo_webview)
file(GLOB webview_tests CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/webview/*_test.cpp)
zelvo_windows_tests(webview_windows_tests SOURCES ${webview_tests} DEPS zelvo_webview_headless
  # The data folder comes from XDG_DATA_HOME and HOME there.
  SKIP DefaultDataDir.NamedByTheIdentifier)

# The page scripts that new windows get (shared with web/CMakeLists.txt).
include(${PROJECT_SOURCE_DIR}/cmake/PageScripts.cmake)
zelvo_page_scripts()

# The command layer: the dispatcher and its table, the shell core's own
# commands and the families' bodies, from the same sources as on Linux. Left
# out: the start-up that joins the windows and threads (setup.cpp, which
# needs the sign-in's session, and startup.cpp, which sets WebKitGTK's
# defaults), and the sign-in's and the game client's commands, whose
# libraries need libcurl and OpenSSL (see the stand-in below).
file(GLOB command_sources CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
     ${PROJECT_SOURCE_DIR}/src/shell/*.cpp ${PROJECT_SOURCE_DIR}/src/dorvan/*.cpp
     ${PROJECT_SOURCE_DIR}/src/system_monitor/*.cpp ${PROJECT_SOURCE_DIR}/src/security_suite/*.cpp
     ${PROJECT_SOURCE_DIR}/src/terminal/*.cpp ${PROJECT_SOURCE_DIR}/src/file_manager/*.cpp
     ${PROJECT_SOURCE_DIR}/src/remote/*.cpp)
list(FILTER command_sources EXCLUDE REGEX "_test\\.cpp$")
list(FILTER command_sources EXCLUDE REGEX "^src/shell/(setup|startup|page_language)\\.cpp$")
# Already in zelvo_dorvan.
list(FILTER command_sources EXCLUDE REGEX "^src/dorvan/(installer|private_folder|installed_apps|launch)\\.cpp$")
zelvo_windows_library(zelvo_commands SOURCES ${command_sources}
  DEPS zelvo_base zelvo_platform zelvo_webview zelvo_shell_startup zelvo_dorvan zelvo_file_manager
       zelvo_system_monitor zelvo_terminal zelvo_security_suite zelvo_remote_desktop zelvo_page_scripts
       nlohmann_json::nlohmann_json)

# zelvo_windows_command_tests(<target> <build> SOURCES <files>... [SKIP <tests>...])
# Command tests through the real dispatcher and the headless bridge, in the
# build whose panel address `build` names, with the stand-in for the families
# that cannot build here.
function(zelvo_windows_command_tests target build)
  cmake_parse_arguments(ARG "" "" "SOURCES;SKIP" ${ARGN})
  zelvo_windows_tests(${target} PANEL ${build} SOURCES ${ARG_SOURCES} tests/kit/windows/absent_families.cpp
                      DEPS zelvo_commands zelvo_webview_headless SKIP ${ARG_SKIP})
endfunction()

# What each build's panel address switches on, in every build, and each
# family's commands in its own build, as src/CMakeLists.txt does on Linux.
set(family_tests_file_manager src/file_manager/commands_test.cpp)
set(family_skip_file_manager
    # Linux's text for a missing folder (entries_test checks Windows' own);
    # wine's shell file operation is a stub, so even recycling nothing fails.
    FileCommandsInTheirBuild.AMissingFolderIsTheSystemsError FileCommandsInTheirBuild.TrashOfNothingAndOfWhatIsNotThere)
set(family_tests_remote_desktop src/remote/commands_test.cpp src/remote/windows/commands_test.cpp)
# Linux's text for an engine that cannot start, and pkexec's prompts.
set(family_skip_remote_desktop
    RemoteDesktopBuild.InfoAnswersTheSystemErrorWhenTheEngineCannotStart
    RemoteDesktopBuild.SetPasswordElevatesWithSeparateItemsAndWaits RemoteDesktopBuild.StartAnswersOnceTheEngineRunsNotWhenItEnds)
set(family_tests_system_monitor src/system_monitor/commands_test.cpp src/system_monitor/windows/commands_test.cpp)
set(family_tests_terminal src/terminal/commands_test.cpp src/terminal/windows/commands_test.cpp)
# They start /bin/sh and read its output, which wine 8's pseudo console does
# not hand to its pipe.
set(family_skip_terminal
    Terminal.SpawnGivesIdsInOrderAndTheShellItStarted Terminal.EchoComesBackAsPtyDataToEveryPage
    Terminal.SizeIsRaisedToTwoRowsAndTenColumns Terminal.StartsInTheGivenFolderElseHome
    Terminal.KillEndsTheOutputOnceAndUnknownIdsAreTold Terminal.AShellThatEndsStaysInTheTableUntilKilled
    Terminal.AStuckWriteHoldsNoOtherCallAndAKillAnswersIt Terminal.AWriteWaitingForAShellThatEndsIsAnsweredWhenItEnds
    Terminal.WritesToOneSessionArriveInOrder Terminal.ArgumentsAreReadBeforeAnyWork
    Terminal.ShellsListTheLoginShellsWithShAmongThem)
foreach(build ${ZELVO_BUILDS})
  string(REPLACE "-" "_" suffix "${build}")
  zelvo_windows_command_tests(family_build_windows_tests_${suffix} ${build}
                              SOURCES src/shell/family_build_test.cpp ${family_tests_${suffix}}
                              SKIP ${family_skip_${suffix}})
endforeach()
add_dependencies(family_build_windows_tests_terminal zelvo_win_console_shell)

# The security suite's commands in its build (their tests on nft, /proc's
# sockets, FIFOs, links and file modes are Linux's own).
zelvo_windows_command_tests(security_suite_windows_command_tests security-suite
  SOURCES src/security_suite/state_commands_test.cpp src/security_suite/mirror_test.cpp
          src/security_suite/quarantine_test.cpp src/security_suite/windows/commands_test.cpp)

# The games build's command tests: the app store's (its Linux installers,
# AppImage and .deb, are Linux's own), the window commands, and the tool
# families' refusals there.
zelvo_windows_command_tests(command_windows_tests games
  SOURCES src/dorvan/download_test.cpp src/dorvan/installed_apps_test.cpp src/dorvan/windows/store_install_test.cpp
          src/file_manager/commands_test.cpp src/remote/commands_test.cpp src/shell/window_commands_test.cpp
          src/shell/offline_page_test.cpp
  # Desktop entries are Linux's, and this one makes a link; Linux's text for
  # a program that is not there.
  SKIP DesktopEntries.TheMakersProgramsFolderByFolder OpenAppWindow.AMissingProgramIsTheSystemsError)
