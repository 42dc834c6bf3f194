# The linker flag of the builds: lld where it is installed (scripts/install-deps.sh installs
# it), else the compiler's default linker. Sourced by build.sh and build-sanitizers.sh.
FAST_LINKER=""
if command -v ld.lld >/dev/null 2>&1; then
  FAST_LINKER="-fuse-ld=lld"
fi
