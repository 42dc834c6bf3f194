# How many compile jobs a build runs side by side: twice the processors, as far as memory
# allows (the largest unit takes about 1 GB to compile; 1.5 GB a job leaves room). On a
# machine whose processors are busy with other work, jobs beyond our processors keep the
# build a fair share of them; on an idle machine they cost nothing. BUILD_JOBS sets another
# number.
if [ -z "${BUILD_JOBS:-}" ]; then
  _cpus=$(nproc)
  _avail_kb=$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo 2>/dev/null || true)
  _by_memory=$((${_avail_kb:-0} / (1536 * 1024)))
  BUILD_JOBS=$((2 * _cpus))
  [ "$_by_memory" -ge "$BUILD_JOBS" ] || BUILD_JOBS=$_by_memory
  [ "$BUILD_JOBS" -ge 1 ] || BUILD_JOBS=1
  unset _cpus _avail_kb _by_memory
fi
