# Shared by scripts/run and scripts/test: installs the Debian packages that are
# missing and picks the number of build jobs.  Sourced, not run.

zef_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

ZEF_BUILD_PACKAGES="qt6-base-dev qt6-image-formats-plugins libavformat-dev libavcodec-dev libswscale-dev libavutil-dev libgif-dev libpng-dev libjpeg-dev zlib1g-dev fonts-ipafont-gothic cmake g++ pkg-config libgtest-dev"
# fonts-dejavu-core: a second face for the font tests, and glyphs outside the
# Basic Multilingual Plane.
ZEF_TEST_PACKAGES="ffmpeg xvfb xdotool imagemagick x11-utils xclip fonts-dejavu-core"
# python3: small checkers of the tests (a JSON reader, a file maker);
# locales: the character maps from which a test makes a Shift-JIS locale.
ZEF_TEST_PACKAGES="$ZEF_TEST_PACKAGES python3 locales"
# The fuzz target: clang with libFuzzer and the sanitizers' runtimes.
ZEF_TEST_PACKAGES="$ZEF_TEST_PACKAGES clang libclang-rt-14-dev"
# The install and package tests: cpack's DEB generator (dpkg-dev, file),
# lintian, the desktop-entry, MIME, icon and man-page checks.
ZEF_TEST_PACKAGES="$ZEF_TEST_PACKAGES dpkg-dev file lintian desktop-file-utils xdg-utils shared-mime-info librsvg2-bin man-db"

# Prints the packages of the list that are not installed.
zef_missing_packages() {
  local p missing=""
  for p in "$@"; do
    if [ "$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null)" != "installed" ]; then
      missing="$missing $p"
    fi
  done
  echo "$missing"
}

# Installs what is missing of the given packages, through apt-get as root or with sudo.
zef_install_packages() {
  local missing
  missing="$(zef_missing_packages "$@")"
  [ -z "${missing// /}" ] && return 0
  echo "Installing:$missing" >&2
  local sudo=""
  if [ "$(id -u)" != "0" ]; then
    if command -v sudo >/dev/null 2>&1; then
      sudo="sudo"
    else
      echo "These Debian packages are missing:$missing" >&2
      echo "Run this script as root or install sudo." >&2
      return 1
    fi
  fi
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q || return 1
  # shellcheck disable=SC2086
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing || return 1
}

# Build jobs: $ZEF_JOBS when set, else the number of cores plus one.
zef_jobs() {
  local n
  if [ -n "${ZEF_JOBS:-}" ]; then echo "$ZEF_JOBS"; return; fi
  n="$(nproc 2>/dev/null || echo 1)"
  echo $((n + 1))
}
