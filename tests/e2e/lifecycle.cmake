# The shell's life cycle: closing windows, bounded exit while work runs, and a
# busy multi-window run. The same tests run on the AddressSanitizer build,
# where scripts/test runs them (the multi-window run ten times in a row).
if(TARGET zelvo-games)
  set(lifecycle_driver "")
  if(TARGET install_driver)
    set(lifecycle_driver $<TARGET_FILE:install_driver>)
  endif()
  set(lifecycle_env "")
  if(ZELVO_SANITIZE)
    # Malloc=1 puts WebKit's own heap on the system allocator, so ASan sees
    # its frees too; leaks are checked, system libraries' kept caches aside.
    set(lifecycle_env Malloc=1 "LSAN_OPTIONS=suppressions=${ZELVO_E2E_DIR}/shell_leaks.supp"
                      "ASAN_OPTIONS=detect_leaks=1" "UBSAN_OPTIONS=print_stacktrace=1")
  endif()
  zelvo_e2e_test(NAME lifecycle TIMEOUT 600 LABELS shell lifecycle
                 COMMAND ${ZELVO_PYTHON} ${ZELVO_E2E_DIR}/lifecycle_e2e.py $<TARGET_FILE:zelvo-games>
                         ${lifecycle_driver} Lifecycle
                 ENVIRONMENT ZELVO_SANDBOX_PAGES=${ZELVO_E2E_DIR}/pages/games-demo ${lifecycle_env})
  zelvo_e2e_test(NAME lifecycle_many_windows TIMEOUT 300 LABELS shell lifecycle
                 COMMAND ${ZELVO_PYTHON} ${ZELVO_E2E_DIR}/lifecycle_e2e.py $<TARGET_FILE:zelvo-games>
                         ManyWindows
                 ENVIRONMENT ${lifecycle_env})
endif()
