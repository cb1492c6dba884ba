# The meeting point of ./web's server: the desktops' datagrams, its bounds, one
# table of rooms with the pages, and its relay (coturn) with the credentials it
# mints, on loopback, with Debian's python3 (which has aiohttp).
add_test(NAME meeting_point
         COMMAND ${BKT_SYSTEM_PYTHON} ${CMAKE_SOURCE_DIR}/tests/meet/meeting_point_test.py)
set_tests_properties(meeting_point PROPERTIES TIMEOUT 120 LABELS online)
