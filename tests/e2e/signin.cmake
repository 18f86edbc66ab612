# Two processes of signin_peer against the sandbox's Secret Service and the
# platform's sign-in routes.
zelvo_e2e_test(NAME signin_two_apps TIMEOUT 180 LABELS signin
               COMMAND ${ZELVO_PYTHON} ${ZELVO_E2E_DIR}/signin_two_apps.py $<TARGET_FILE:signin_peer>)
