# The webview layer in a real window on https://panel.zelvo.test/ from the
# local platform server, with a frame from https://evil.test/.
if(COMMAND zelvo_e2e_test AND TARGET webview_host)
  zelvo_e2e_test(NAME webview TIMEOUT 180 LABELS webview
                 COMMAND ${ZELVO_PYTHON} ${ZELVO_E2E_DIR}/webview_e2e.py)
endif()
