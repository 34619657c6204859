#!/usr/bin/env bash
# Installs the Debian packages that the named uses need, when they are missing; as another user
# than root it prints the apt-get line to run instead.
#   bash tools/deps.sh GROUP...
#     build    compiler, CMake, terminfo and lld (which lays out the functions of a run together):
#              enough to build and run the programs
#     test     GoogleTest and what the tests of the installed program use (tmux, strace,
#              systemd-analyze and xmllint for the unattended set-ups,
#              pure-ftpd, lftp, curl for the FTP server test, ...)
#     bench    Google Benchmark, and tmux, strace and python3 for the terminal benchmark
#     clang    clang and its run-time (sanitizers, libFuzzer): the fuzzers and the clang builds
#     package  what cpack -G DEB and lintian need to make and check the Debian package
#     windows  mingw-w64, GoogleTest's source and wine: the Windows programs and their tests
#     arm64    the aarch64 cross compiler, the arm64 libraries beside the build machine's
#              (multiarch) and qemu-user: the arm64 programs, their tests and their package
set -euo pipefail

packages_of() {
  case $1 in
    build) echo cmake g++ make libncurses-dev lld ;;
    test) echo libgtest-dev libgmock-dev ncurses-term tmux strace groff-base mandoc systemd libxml2-utils pure-ftpd lftp curl ;;
    bench) echo libbenchmark-dev tmux strace python3 ;;
    clang) echo clang libclang-rt-dev ;;
    package) echo dpkg-dev file lintian ;;
    windows) echo g++-mingw-w64-x86-64-posix googletest wine wine64 groff-base ;;
    # libstdc++6 for the tests, which link the C++ run-time dynamically; the programs link it in.
    arm64)
      echo g++-aarch64-linux-gnu libncurses-dev:arm64 libstdc++6:arm64 libgtest-dev:arm64 \
        libgmock-dev:arm64 qemu-user-static binfmt-support
      ;;
    *)
      echo "tools/deps.sh: unknown group '$1' (build, test, bench, clang, package, windows, arm64)" >&2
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

# Packages of another architecture (name:arch) need that architecture added to dpkg first.
foreign=()
for package in "${missing[@]}"; do
  [[ $package != *:* ]] || foreign+=("${package##*:}")
done
added=()
for arch in "${foreign[@]}"; do
  dpkg --print-foreign-architectures | grep -qx "$arch" || added+=("$arch")
done
read -r -a added <<<"$(printf '%s\n' "${added[@]}" | sort -u | tr '\n' ' ')"

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  for arch in "${added[@]}"; do echo "Add their architecture with: sudo dpkg --add-architecture $arch" >&2; done
  echo "Install them with: sudo apt-get install --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
echo "tools/deps.sh: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
for arch in "${added[@]}"; do dpkg --add-architecture "$arch"; done
apt-get -o DPkg::Lock::Timeout=600 update
apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}"
