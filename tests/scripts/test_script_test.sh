#!/usr/bin/env bash
# scripts/test on a small project of its own, with real cmake, ninja and ctest:
#   test_script_test.sh <scripts folder> <case>
# after-run:  a build folder configured as scripts/run leaves it (tests off) still gets
#             its tests built and run;
# no-tests:   a project with no test fails instead of passing;
# package:    scripts/package, with the project's own packaging settings, builds the program
#             and packages it, and builds nothing of the tests.
set -euo pipefail
scripts=$1 case_name=$2
unset BUILD_DIR BUILD_TYPE # the probe's build folder is its own, never the one running this
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

mkdir -p "$work/project/scripts"
cp "$scripts/test" "$scripts/build" "$scripts/package" "$work/project/scripts/"
# The packages are not what is tested here, and installing them is not a test's business.
printf '#!/bin/sh\n' >"$work/project/scripts/setup"
chmod +x "$work/project/scripts/setup"

tests='add_test(NAME probe COMMAND ${CMAKE_COMMAND} -E true)'
[ "$case_name" = no-tests ] && tests=
cat >"$work/project/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(probe NONE)
option(RUVO_BUILD_TESTS "" ON)
option(RUVO_BUILD_BENCH "" ON)
if(RUVO_BUILD_TESTS)
  enable_testing()
  $tests
endif()
CMAKE

if [ "$case_name" = package ]; then
    mkdir -p "$work/project/cmake"
    cp "$scripts/../cmake/Packaging.cmake" "$work/project/cmake/"
    cat >"$work/project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(ruvo VERSION 1.0.0 LANGUAGES NONE)
option(RUVO_BUILD_TESTS "" ON)
add_custom_command(OUTPUT program COMMAND ${CMAKE_COMMAND} -E echo probe > program)
add_custom_target(ruvo ALL DEPENDS program)
install(PROGRAMS ${CMAKE_BINARY_DIR}/program DESTINATION bin RENAME ruvo)
if(RUVO_BUILD_TESTS)
  add_custom_target(probe_tests ALL COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/tests-built)
endif()
include(cmake/Packaging.cmake)
CMAKE
fi

case $case_name in
package)
    output=$("$work/project/scripts/package" 2>&1) || fail "scripts/package failed: $output"
    deb=$(ls "$work/project/build"/ruvo_1.0.0_*.deb 2>/dev/null) || fail "no package: $output"
    dpkg-deb -c "$deb" | grep -q '\./usr/bin/ruvo$' || fail "the package lacks the program"
    [ ! -e "$work/project/build/tests-built" ] || fail "scripts/package built the tests"
    ;;
after-run)
    "$work/project/scripts/build" -DRUVO_BUILD_TESTS=OFF -DRUVO_BUILD_BENCH=OFF # as scripts/run does
    output=$("$work/project/scripts/test" 2>&1) || fail "scripts/test failed: $output"
    grep -q "tests passed, 0 tests failed out of 1" <<<"$output" || fail "the probe did not run: $output"
    ;;
no-tests)
    if output=$("$work/project/scripts/test" 2>&1); then fail "scripts/test passed with no test: $output"; fi
    grep -q "No tests were found" <<<"$output" || fail "not failed for want of tests: $output"
    ;;
*) fail "no case $case_name" ;;
esac
echo "ok: $case_name"
