# The real shell's splash window, from the program's own origin, in both languages.
if(TARGET zelvo-games)
  zelvo_e2e_test(NAME splash_page TIMEOUT 180 LABELS shell
                 COMMAND ${ZELVO_PYTHON} ${ZELVO_E2E_DIR}/splash_page_test.py $<TARGET_FILE:zelvo-games>)
endif()
