# The HTTP(S) fixture server: started once per test run by the test
# "servers_start" and stopped by "servers_stop" (CTest fixture "test_servers").
# It runs natively even for the Windows build: Wine reaches 127.0.0.1 too.
find_package(Python3 COMPONENTS Interpreter REQUIRED)

# Test programs find the ports in <build>/test-servers/ports (tests/support/test_server.h).
set(KST_TEST_SERVER_STATE ${CMAKE_BINARY_DIR}/test-servers)
set(KST_TEST_SERVER_SCRIPT ${CMAKE_CURRENT_SOURCE_DIR}/servers/test_server.py)

add_test(NAME servers_start
         COMMAND ${Python3_EXECUTABLE} ${KST_TEST_SERVER_SCRIPT} start --state-dir ${KST_TEST_SERVER_STATE})
set_tests_properties(servers_start PROPERTIES FIXTURES_SETUP test_servers TIMEOUT 120)
add_test(NAME servers_stop
         COMMAND ${Python3_EXECUTABLE} ${KST_TEST_SERVER_SCRIPT} stop --state-dir ${KST_TEST_SERVER_STATE})
set_tests_properties(servers_stop PROPERTIES FIXTURES_CLEANUP test_servers TIMEOUT 60)

foreach(suite platform hub cli feed install ui hub_tsan install_tsan)
  if(TEST ${suite})
    set_property(TEST ${suite} APPEND PROPERTY FIXTURES_REQUIRED test_servers)
    # Requests to the loopback server never go through a proxy of the machine.
    set_property(TEST ${suite} APPEND PROPERTY ENVIRONMENT_MODIFICATION
                 "no_proxy=set:127.0.0.1,localhost" "NO_PROXY=set:127.0.0.1,localhost")
  endif()
endforeach()

# The Windows test programs make the test authority trusted in the build's
# own Wine prefix (tests/support/test_server.cpp).
if(WIN32)
  target_link_libraries(kst_test_support PUBLIC crypt32)
endif()
