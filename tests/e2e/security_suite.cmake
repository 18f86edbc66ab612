# The security suite through the real shell (its build and the games build),
# and the firewall engine against the real nft in the sandbox's namespace.
if(TARGET zelvo-security-suite AND TARGET zelvo-games)
  zelvo_e2e_test(NAME security_suite TIMEOUT 240 LABELS families
                 COMMAND ${ZELVO_PYTHON} ${ZELVO_E2E_DIR}/security_suite_e2e.py
                         $<TARGET_FILE:zelvo-security-suite> $<TARGET_FILE:zelvo-games>)
endif()
if(TARGET security_suite_tests)
  zelvo_e2e_test(NAME security_suite_nft TIMEOUT 120
                 COMMAND $<TARGET_FILE:security_suite_tests> --gtest_filter=RealNft.*)
endif()
