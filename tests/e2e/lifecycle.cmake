# The shell's life cycle: closing windows, bounded exit while work runs, and a
# busy multi-window run. The same tests run on the AddressSanitizer build.
if(TARGET zelvo-games)
  set(lifecycle_driver "")
  if(TARGET install_driver)
    set(lifecycle_driver $<TARGET_FILE:install_driver>)
  endif()
  zelvo_e2e_test(NAME lifecycle TIMEOUT 600 LABELS shell lifecycle
                 COMMAND ${ZELVO_PYTHON} ${ZELVO_E2E_DIR}/lifecycle_e2e.py $<TARGET_FILE:zelvo-games>
                         ${lifecycle_driver} Lifecycle
                 ENVIRONMENT ZELVO_SANDBOX_PAGES=${ZELVO_E2E_DIR}/pages/games-demo)
  zelvo_e2e_test(NAME lifecycle_many_windows TIMEOUT 300 LABELS shell lifecycle
                 COMMAND ${ZELVO_PYTHON} ${ZELVO_E2E_DIR}/lifecycle_e2e.py $<TARGET_FILE:zelvo-games>
                         ManyWindows)
endif()
