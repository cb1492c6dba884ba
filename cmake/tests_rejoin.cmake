# Coming back to a running match and watching it: headless machines in step
# with the wall clock, in two network namespaces (skipped, exit 77, where the
# machine cannot make them) or on loopback.
foreach(rejoin_case link_cut killed three watchers)
  add_test(NAME online_rejoin_${rejoin_case}
           COMMAND ${CMAKE_SOURCE_DIR}/tests/net/rejoin_test.sh $<TARGET_FILE:boundarium>
                   ${CMAKE_BINARY_DIR}/online-tests/rejoin_${rejoin_case} ${rejoin_case})
  set_tests_properties(online_rejoin_${rejoin_case} PROPERTIES TIMEOUT 240 LABELS online
                       SKIP_RETURN_CODE 77)
endforeach()
# A window that comes back shows how far it has caught up, read off pictures.
if(TARGET picture_text)
  add_test(NAME window_rejoin
           COMMAND ${CMAKE_SOURCE_DIR}/tests/window/rejoin_window_test.sh $<TARGET_FILE:boundarium>
                   $<TARGET_FILE:picture_text>)
  set_tests_properties(window_rejoin PROPERTIES TIMEOUT 240 LABELS "window;online")
endif()
