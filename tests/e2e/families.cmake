# Each build (games and the five tool families) in the sandbox with a panel
# page of its own: its commands through the real access check.
foreach(build ${ZELVO_BUILDS})
  if(TARGET zelvo-${build})
    string(REPLACE "-" "_" suffix "${build}")
    zelvo_e2e_test(NAME family_build_${suffix} TIMEOUT 180 LABELS families
                   COMMAND ${ZELVO_PYTHON} ${ZELVO_E2E_DIR}/family_build_e2e.py ${build} $<TARGET_FILE:zelvo-${build}>)
  endif()
endforeach()
