# What scripts/run shows (tests/e2e/demo.sh): the sign-in wall, then the demo
# games page installing, pausing, resuming and launching a small test game.
if(TARGET zelvo-games)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(DEMO_GAME_GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
  add_executable(demo_game ${CMAKE_CURRENT_LIST_DIR}/demo_game.cpp)
  set_target_properties(demo_game PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_options(demo_game PRIVATE ${ZELVO_WARNINGS})
  target_link_libraries(demo_game PRIVATE PkgConfig::DEMO_GAME_GTK)
  # The walk-through under Xvfb, with the screenshots of every step.
  zelvo_e2e_test(NAME shell_demo TIMEOUT 240 LABELS shell games
                 COMMAND ${ZELVO_PYTHON} ${ZELVO_E2E_DIR}/demo_driver.py xvfb $<TARGET_FILE:zelvo-games>
                         $<TARGET_FILE:demo_game>
                 ENVIRONMENT ZELVO_SANDBOX_PAGES=${ZELVO_E2E_DIR}/pages/games-demo)
endif()
