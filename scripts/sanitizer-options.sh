# The sanitizers' options, for the build (its test discovery runs the test programs) and
# the test pass alike. Sourced by build-sanitizers.sh and test-sanitizers.sh.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$ROOT/.ci/lsan.supp:print_suppressions=0"
