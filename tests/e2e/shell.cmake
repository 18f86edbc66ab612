# The real shell binary in the sandbox: its start, command line, shared
# sign-out and invoke bridge (the demo walk is in demo.cmake).
if(TARGET zelvo-games)
  zelvo_e2e_test(NAME shell_gate TIMEOUT 180 LABELS shell
                 COMMAND ${ZELVO_PYTHON} ${ZELVO_E2E_DIR}/shell_gate_e2e.py $<TARGET_FILE:zelvo-games>)
  zelvo_e2e_test(NAME shell_switches TIMEOUT 240 LABELS shell
                 COMMAND ${ZELVO_PYTHON} ${ZELVO_E2E_DIR}/shell_switches_e2e.py $<TARGET_FILE:zelvo-games>
                         $<TARGET_FILE:signin_peer>)
  zelvo_e2e_test(NAME shell_signout TIMEOUT 180 LABELS shell
                 COMMAND ${ZELVO_PYTHON} ${ZELVO_E2E_DIR}/shell_signout_e2e.py $<TARGET_FILE:zelvo-games>
                         $<TARGET_FILE:signin_peer>)
  zelvo_e2e_test(NAME shell_invoke TIMEOUT 180 LABELS shell
                 COMMAND ${ZELVO_PYTHON} ${ZELVO_E2E_DIR}/shell_invoke_e2e.py $<TARGET_FILE:zelvo-games>)
endif()
