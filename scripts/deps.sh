# Installs the Debian packages the build needs, when any is missing. Sourced by ./play and ./test.
# Usage: ensure_packages PACKAGE...
ensure_packages() {
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing Debian packages: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# What building and playing need.
BUILD_PACKAGES=(cmake ninja-build g++ pkg-config libsdl2-dev unifont libpng-dev zlib1g-dev)
# What the tests and benchmarks need on top.
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev libvterm-dev)
# What the web build (./web) needs: Emscripten, Node for its tools and the headless program,
# and the glyphs. Its tests add a headless Chromium.
WEB_PACKAGES=(cmake ninja-build g++ unifont emscripten nodejs python3)
WEB_TEST_PACKAGES=(chromium)
