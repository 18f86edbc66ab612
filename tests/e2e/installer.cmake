# The game installer end to end: the install worker against the local
# platform server's /downloads/, with faults.
if(TARGET zelvo_game_client)
  add_executable(install_driver ${CMAKE_CURRENT_LIST_DIR}/install_driver.cpp)
  target_compile_options(install_driver PRIVATE ${ZELVO_WARNINGS})
  target_link_libraries(install_driver PRIVATE zelvo_game_client)
  zelvo_link_panel(install_driver)
  zelvo_e2e_test(NAME installer TIMEOUT 300
                 COMMAND ${ZELVO_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/installer_test.py $<TARGET_FILE:install_driver>
                 LABELS installer)
endif()
