# Navigations of the main window: refused links, look-alike local addresses,
# and the sign-in wall's check while the page moves on.
if(TARGET zelvo-games)
  zelvo_e2e_test(NAME panel_navigation TIMEOUT 300 LABELS shell
                 COMMAND ${ZELVO_PYTHON} ${ZELVO_E2E_DIR}/panel_navigation_e2e.py $<TARGET_FILE:zelvo-games>)
endif()
