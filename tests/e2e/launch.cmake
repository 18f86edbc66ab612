# The game launch end to end: a fake game installed from the local platform
# server by the install worker, then launched.
if(TARGET zelvo_game_client AND TARGET install_driver)
  add_executable(launch_driver ${CMAKE_CURRENT_LIST_DIR}/launch_driver.cpp)
  target_compile_options(launch_driver PRIVATE ${ZELVO_WARNINGS})
  target_link_libraries(launch_driver PRIVATE zelvo_game_client)
  zelvo_link_panel(launch_driver)
  zelvo_e2e_test(NAME launch TIMEOUT 180
                 COMMAND ${ZELVO_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/launch_test.py
                         $<TARGET_FILE:install_driver> $<TARGET_FILE:launch_driver>
                 LABELS launch)
endif()
