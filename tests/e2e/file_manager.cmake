# The file-manager build's commands on a real tree through the real shell.
if(TARGET zelvo-file-manager)
  zelvo_e2e_test(NAME file_manager TIMEOUT 240 LABELS file-manager
                 COMMAND ${ZELVO_PYTHON} ${ZELVO_E2E_DIR}/file_manager_e2e.py $<TARGET_FILE:zelvo-file-manager>)
endif()
