# The real shell on the demo games page (pages/games-demo), through the game commands.
if(TARGET zelvo-games)
  zelvo_e2e_test(NAME games_page TIMEOUT 240 LABELS shell games
                 COMMAND ${ZELVO_PYTHON} ${ZELVO_E2E_DIR}/games_page_test.py $<TARGET_FILE:zelvo-games>
                 ENVIRONMENT ZELVO_SANDBOX_PAGES=${ZELVO_E2E_DIR}/pages/games-demo)
endif()
