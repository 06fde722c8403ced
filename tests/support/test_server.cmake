# The PostgreSQL server the tests of one ctest run share: started by the fixture's setup
# test, stopped by its clean-up test (both in support/), its connection string written to
# this file. A test program run without ctest starts a private server instead.
set(RUVO_TEST_SERVER_FILE ${CMAKE_BINARY_DIR}/tests/test_server.conf)
if(NOT TARGET PkgConfig::LIBPQ)
  pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET libpq)
endif()

# gtest_discover_tests for a test program whose tests use the shared server: every test
# it finds requires the fixture. Takes gtest_discover_tests' own arguments after the target.
function(ruvo_discover_server_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PROPERTIES")
  gtest_discover_tests(${target} ${arg_UNPARSED_ARGUMENTS}
    PROPERTIES FIXTURES_REQUIRED ruvo_test_server ${arg_PROPERTIES})
endfunction()
