# The sign-in wall and the offline page in the real shell window.
if(TARGET zelvo-games)
  zelvo_e2e_test(NAME wall TIMEOUT 300 LABELS wall
                 COMMAND ${ZELVO_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/wall_e2e.py $<TARGET_FILE:zelvo-games>)
endif()
