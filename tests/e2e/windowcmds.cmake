# Window and self-update commands in real windows under the sandbox's window
# manager, through the shell's dispatcher and access table.
if(TARGET zelvo_webview_gtk AND TARGET zelvo_context AND TARGET zelvo_commands)
  add_executable(windowcmds_host ${CMAKE_CURRENT_LIST_DIR}/windowcmds_host.cpp)
  target_compile_options(windowcmds_host PRIVATE ${ZELVO_WARNINGS})
  target_link_libraries(windowcmds_host PRIVATE zelvo_commands zelvo_context zelvo_webview_gtk)
  zelvo_link_panel(windowcmds_host)
  zelvo_e2e_test(NAME windowcmds TIMEOUT 240 LABELS windowcmds
                 COMMAND ${ZELVO_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/windowcmds_test.py $<TARGET_FILE:windowcmds_host>)
endif()

if(TARGET zelvo-games)
  zelvo_e2e_test(NAME windowcmds_shell TIMEOUT 180 LABELS windowcmds
                 COMMAND ${ZELVO_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/windowcmds_shell_test.py $<TARGET_FILE:zelvo-games>)
endif()
