# Two processes of signin_peer against the Secret Service and the platform's
# sign-in routes, in the sandbox when it is in the tree, else in a namespace
# of the test's own.
if(COMMAND zelvo_e2e_test)
  zelvo_e2e_test(NAME signin_two_apps TIMEOUT 180 LABELS signin
                 COMMAND ${ZELVO_PYTHON} ${ZELVO_E2E_DIR}/signin_two_apps.py $<TARGET_FILE:signin_peer>)
else()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME signin_two_apps
           COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/e2e/signin_e2e.py $<TARGET_FILE:signin_peer>)
  set_tests_properties(signin_two_apps PROPERTIES LABELS e2e TIMEOUT 180)
endif()
