# Installs the Debian packages the build needs, when any is missing. Sourced by ./play, ./test and
# ./package. Everything it and apt-get print goes to standard error: standard output belongs to
# the program that ./play runs afterwards.
# Usage: ensure_packages PACKAGE...   (status 1, with a message, if the install fails)
ensure_packages() {
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing Debian packages: ${missing[*]}" >&2
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  # env after sudo: sudo drops the caller's environment, so DEBIAN_FRONTEND is set on its far side.
  if ! { "${sudo[@]}" apt-get update -qq &&
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
      apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >&2; then
    echo "Could not install the Debian packages: ${missing[*]}" >&2
    return 1
  fi
}

# What building and playing need (Xlib for the keyboard's lock lights under X), and the score
# board's libraries (HTTP, SQLite, PostgreSQL's client, SHA-256 from OpenSSL).
BUILD_PACKAGES=(cmake ninja-build g++ pkg-config libsdl2-dev libx11-dev unifont libpng-dev
  zlib1g-dev nlohmann-json3-dev libcpp-httplib-dev libsqlite3-dev libpqxx-dev libssl-dev)
# What the Python module for agents needs (./test builds and tests it, ./package packs it);
# ./play builds the program alone and does without.
PYTHON_PACKAGES=(python3 python3-dev pybind11-dev python3-numpy)
# What the tests and benchmarks need on top (lintian and desktop-file-utils check the Debian package;
# the window's tests start an X server of their own, with Mesa's software OpenGL, and a window
# manager on it, and read its hints through Xlib; the board's tests start a PostgreSQL server of
# their own; the agents' evaluation example is tested on a Dask cluster of two processes).
TEST_PACKAGES=(python3 libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev libvterm-dev
  lintian desktop-file-utils xvfb libgl1-mesa-dri libx11-dev openbox postgresql-15
  python3-distributed python3-dask python3-cloudpickle)
# What ./package needs on top of the build: dpkg-shlibdeps and dpkg-buildflags, and file, with
# which CPack finds the programs to compute dependencies for.
PACKAGE_PACKAGES=(dpkg-dev file)
# What the web build (./web) needs: Emscripten, Node for its tools and the headless program,
# and the glyphs. Its tests add a headless Chromium.
WEB_PACKAGES=(cmake ninja-build g++ libpng-dev unifont emscripten nodejs python3
  nlohmann-json3-dev)
WEB_TEST_PACKAGES=(chromium)
