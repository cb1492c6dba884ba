# The test internet in network namespaces (tests/net/test_internet.sh): its
# self-test; skipped (exit 77) where the machine cannot make it.
add_test(NAME online_test_internet COMMAND ${CMAKE_SOURCE_DIR}/tests/net/test_internet_test.sh)
set_tests_properties(online_test_internet PROPERTIES TIMEOUT 120 LABELS online SKIP_RETURN_CODE 77)
