# A hostile page against the real shell's bridge.
if(TARGET zelvo-games)
  zelvo_e2e_test(NAME shell_hostile TIMEOUT 240 LABELS shell
                 COMMAND ${ZELVO_PYTHON} ${ZELVO_E2E_DIR}/shell_hostile_e2e.py $<TARGET_FILE:zelvo-games>)
endif()
