# A hostile page against the real shell's bridge.
if(TARGET zelvo-games)
  zelvo_e2e_test(NAME shell_hostile TIMEOUT 240 LABELS shell
                 COMMAND ${ZELVO_PYTHON} ${ZELVO_E2E_DIR}/shell_hostile_e2e.py $<TARGET_FILE:zelvo-games>)
endif()
# Callers named by their own documents, in the builds whose commands matter most.
foreach(build games terminal file-manager)
  if(TARGET zelvo-${build})
    string(REPLACE "-" "_" suffix "${build}")
    zelvo_e2e_test(NAME caller_identity_${suffix} TIMEOUT 240 LABELS shell
                   COMMAND ${ZELVO_PYTHON} ${ZELVO_E2E_DIR}/caller_identity_e2e.py ${build} $<TARGET_FILE:zelvo-${build}>)
  endif()
endforeach()
