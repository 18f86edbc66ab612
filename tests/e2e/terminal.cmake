# The terminal build with a panel page that drives real shells through the
# real access check.
if(TARGET zelvo-terminal)
  zelvo_e2e_test(NAME terminal_sessions TIMEOUT 180 LABELS terminal
                 COMMAND ${ZELVO_PYTHON} ${ZELVO_E2E_DIR}/terminal_e2e.py $<TARGET_FILE:zelvo-terminal>)
endif()
