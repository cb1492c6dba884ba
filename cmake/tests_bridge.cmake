# The bridge between desktops and pages: its program through its pipe, on
# loopback, against other bridge programs.
add_test(NAME bridge_program
         COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/bridge/bridge_program_test.py
                 $<TARGET_FILE:boundarium-bridge>)
set_tests_properties(bridge_program PROPERTIES TIMEOUT 120 LABELS online)
# The meeting point's bridge between a page (aiortc in the test) and a desktop
# host (another bridge program): every byte both ways, and its bounds; in a
# network namespace of its own, skipped (exit 77) where it cannot make one.
add_test(NAME bridge_limits
         COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/bridge/bridge_limits_test.py
                 $<TARGET_FILE:boundarium-bridge> ${CMAKE_BINARY_DIR}/bridge-limits-test)
set_tests_properties(bridge_limits PROPERTIES TIMEOUT 240 LABELS online SKIP_RETURN_CODE 77)
# Headless desktops and pages in Chromium play in one match through the
# meeting point's bridge, 2 and 4 machines, host on either side, on two
# machines (network namespaces); skipped (exit 77) where it cannot make them.
add_test(NAME browser_bridge
         COMMAND ${CMAKE_SOURCE_DIR}/tests/browser/bridge_browser_test.sh $<TARGET_FILE:boundarium>
                 $<TARGET_FILE:boundarium-bridge> ${CMAKE_BINARY_DIR}/browser-bridge-test)
set_tests_properties(browser_bridge PROPERTIES TIMEOUT 480 LABELS "browser;online"
                     SKIP_RETURN_CODE 77)
