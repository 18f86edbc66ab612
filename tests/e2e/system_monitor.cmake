# The system-monitor build: each of its commands from its own panel page.
if(TARGET zelvo-system-monitor)
  zelvo_e2e_test(NAME system_monitor TIMEOUT 180 LABELS system-monitor
                 COMMAND ${ZELVO_PYTHON} ${ZELVO_E2E_DIR}/system_monitor_e2e.py $<TARGET_FILE:zelvo-system-monitor>)
endif()
