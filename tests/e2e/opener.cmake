# Installers handed to the desktop's opener, from the self-update and the store.
if(TARGET zelvo-games)
  zelvo_e2e_test(NAME opener TIMEOUT 240 LABELS shell
                 ENVIRONMENT ZELVO_SANDBOX_PAGES=${ZELVO_E2E_DIR}/store_pages
                 COMMAND ${ZELVO_PYTHON} ${ZELVO_E2E_DIR}/opener_e2e.py $<TARGET_FILE:zelvo-games>)
endif()
