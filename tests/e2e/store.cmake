# The store bridge in the real shell against the local platform server.
if(TARGET zelvo-games)
  zelvo_e2e_test(NAME store TIMEOUT 240 LABELS store
                 ENVIRONMENT ZELVO_SANDBOX_PAGES=${ZELVO_E2E_DIR}/store_pages
                 COMMAND ${ZELVO_PYTHON} ${ZELVO_E2E_DIR}/store_e2e.py $<TARGET_FILE:zelvo-games>)
endif()
