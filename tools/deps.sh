#!/usr/bin/env bash
# Installs the Debian packages that the named uses need, when they are missing; as another user
# than root it prints the apt-get line to run instead.
#   bash tools/deps.sh GROUP...
#     build    compiler, CMake and terminfo: enough to build and run the programs
#     test     GoogleTest and what the tests of the installed program use (tmux, strace,
#              systemd-analyze and xmllint for the unattended set-ups,
#              pure-ftpd, lftp, curl for the FTP server test, ...)
#     bench    Google Benchmark, and tmux, strace and python3 for the terminal benchmark
#     clang    clang and its run-time (sanitizers, libFuzzer): the fuzzers and the clang builds
#     package  what cpack -G DEB and lintian need to make and check the Debian package
#     windows  mingw-w64, GoogleTest's source and wine: the Windows programs and their tests
set -euo pipefail

packages_of() {
  case $1 in
    build) echo cmake g++ make libncurses-dev ;;
    test) echo libgtest-dev libgmock-dev ncurses-term tmux strace groff-base mandoc systemd libxml2-utils pure-ftpd lftp curl ;;
    bench) echo libbenchmark-dev tmux strace python3 ;;
    clang) echo clang libclang-rt-dev ;;
    package) echo dpkg-dev file lintian ;;
    windows) echo g++-mingw-w64-x86-64-posix googletest wine wine64 groff-base ;;
    *)
      echo "tools/deps.sh: unknown group '$1' (build, test, bench, clang, package, windows)" >&2
      exit 2
      ;;
  esac
}

[ $# -gt 0 ] || set -- build
wanted=()
for group in "$@"; do
  read -r -a listed <<<"$(packages_of "$group")"
  wanted+=("${listed[@]}")
done

missing=()
for package in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
echo "tools/deps.sh: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get -o DPkg::Lock::Timeout=300 update
apt-get -o DPkg::Lock::Timeout=300 install -y --no-install-recommends "${missing[@]}"
