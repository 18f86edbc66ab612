# Two processes of signin_peer against gnome-keyring and the platform's
# sign-in routes, inside a private network and mount namespace.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME signin_two_apps
         COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/e2e/signin_e2e.py $<TARGET_FILE:signin_peer>)
set_tests_properties(signin_two_apps PROPERTIES LABELS e2e TIMEOUT 180)
