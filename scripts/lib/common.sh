# Shared by the project's scripts: package set-up and the Wine session.
# shellcheck shell=bash

KST_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

# Debian packages the build, the tests and the run command need.
KST_PACKAGES=(
  cmake make g++ googletest libboost1.81-dev libcurl4-openssl-dev libssl-dev
  libbenchmark-dev g++-mingw-w64-x86-64-posix wine wine64 xvfb x11-utils xdotool
  imagemagick 7zip libarchive-tools python3 openssl ccache clang-format clang-tidy clang libclang-rt-14-dev
)

kst_ensure_packages() {
  local missing=()
  local package
  for package in "${KST_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing missing packages: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
  fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

kst_use_ccache() {
  if command -v ccache >/dev/null 2>&1; then
    export CMAKE_CXX_COMPILER_LAUNCHER=ccache
    export CMAKE_C_COMPILER_LAUNCHER=ccache
  fi
}

# Wine, always in a prefix of our own, quiet, and never asking for Mono or Gecko.
kst_wine_env() {
  export WINEPREFIX="$1"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
}

# Starts a persistent Wine server and Wine's services for the prefix, detached
# from every pipe: otherwise each Wine process pays for a server start, and
# background Wine processes holding a caller's output pipe keep it open.
kst_wine_start() {
  kst_wine_env "$1"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Creating the Wine prefix $WINEPREFIX (first time only)..."
    mkdir -p "$WINEPREFIX"
  fi
  setsid wineserver -p >/dev/null 2>&1 </dev/null &
  setsid wine cmd /c exit >/dev/null 2>&1 </dev/null &
  wait $! || true
}

kst_wine_stop() {
  if [ -n "${WINEPREFIX:-}" ]; then
    wineserver -k >/dev/null 2>&1 || true
  fi
}

# A virtual X display for the Windows GUI tests, unless one is given; large
# enough for the main window at 150 percent (KST_XVFB_SCREEN changes it).
KST_XVFB_PID=""
# A display that answers: the one in DISPLAY when it does, else a virtual
# one. Xvfb picks a free display number itself (-displayfd) and says which
# once it is ready: a number another X server holds (another user or
# container, even one with no files in /tmp) is never taken. Fails loudly
# when the server exits or does not answer.
kst_display_ready() {
  [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1
}

kst_ensure_display() {
  kst_display_ready || kst_xvfb_start
}

kst_xvfb_start() {
  local number_file number tries
  number_file=$(mktemp)
  setsid Xvfb -displayfd 3 -screen 0 "${KST_XVFB_SCREEN:-2400x1600x24}" -nolisten tcp \
    3>"$number_file" >/dev/null 2>&1 </dev/null &
  KST_XVFB_PID=$!
  for tries in $(seq 1 100); do
    [ -s "$number_file" ] && break
    if ! kill -0 "$KST_XVFB_PID" 2>/dev/null; then
      break
    fi
    sleep 0.1
  done
  number=$(tr -dc '0-9' <"$number_file")
  rm -f "$number_file"
  if [ -z "$number" ] || ! kill -0 "$KST_XVFB_PID" 2>/dev/null; then
    echo "Xvfb did not start (it exited or named no display)" >&2
    kst_xvfb_stop
    return 1
  fi
  export DISPLAY=":$number"
  if ! kst_display_ready; then
    echo "Xvfb took display $DISPLAY but does not answer there" >&2
    kst_xvfb_stop
    return 1
  fi
}

kst_xvfb_stop() {
  if [ -n "$KST_XVFB_PID" ]; then
    kill "$KST_XVFB_PID" 2>/dev/null || true
    KST_XVFB_PID=""
  fi
}
