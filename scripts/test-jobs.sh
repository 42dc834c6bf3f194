# How many tests ctest runs side by side. Most tests spend their time waiting for their
# peers, child processes and timers (a pass keeps two processors about half busy), so
# twice the processors keeps them busy; TEST_JOBS sets another number.
TEST_JOBS=${TEST_JOBS:-$(($(nproc) * 2))}
