# The remote-desktop build in the sandbox: its page drives a fake engine under
# ProgramFiles through the real shell, with a fake pkexec that grants or declines.
if(TARGET zelvo-remote-desktop)
  zelvo_e2e_test(NAME remote_desktop_engine TIMEOUT 240 LABELS remote
                 COMMAND ${ZELVO_PYTHON} ${ZELVO_E2E_DIR}/remote_desktop_e2e.py $<TARGET_FILE:zelvo-remote-desktop>)
endif()
