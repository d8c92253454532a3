# Sourced by the scripts: need_packages PACKAGE... installs with apt-get the
# Debian packages that are not installed yet (with sudo when not root),
# waiting for another apt or dpkg run to finish rather than failing.
need_packages() {
  local missing=()
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  ((${#missing[@]} == 0)) && return 0
  echo "== installing ${missing[*]}"
  local sudo=""
  [[ $EUID -ne 0 ]] && sudo=sudo
  local wait=(-o DPkg::Lock::Timeout=900)
  $sudo apt-get "${wait[@]}" update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get "${wait[@]}" install -y -qq \
    "${missing[@]}" >/dev/null
}

# need_clang_runtime: clang, and the AddressSanitizer, UBSan and libFuzzer
# runtime of its version, which Debian 12 and later ship apart from clang
# (libclang-rt-N-dev) and older releases inside a package that clang needs.
need_clang_runtime() {
  need_packages clang
  local probe='extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }'
  clang++ -x c++ -fsanitize=fuzzer,address,undefined -o /dev/null - <<<"$probe" 2>/dev/null &&
    return 0
  local version
  version=$(clang -dumpversion)
  need_packages "libclang-rt-${version%%.*}-dev"
}
