# The bridge between desktops and pages: its program through its pipe, on
# loopback, against other bridge programs.
add_test(NAME bridge_program
         COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/bridge/bridge_program_test.py
                 $<TARGET_FILE:boundarium-bridge>)
set_tests_properties(bridge_program PROPERTIES TIMEOUT 120 LABELS online)
