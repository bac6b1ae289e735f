# Debian 12 packages the build, the program and the tests need, and a helper
# that installs the missing ones. Sourced by run.sh and test.sh.

BUILD_PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  qtbase5-dev qtwebengine5-dev libqt5svg5
  qttools5-dev qttools5-dev-tools   # lrelease and lupdate, and CMake's Qt5LinguistTools that runs them
  ca-certificates fonts-dejavu-core
)

TEST_PACKAGES=(
  xvfb xauth xdotool
  dovecot-imapd python3-aiosmtpd openssl
  postfix                           # the real MTA of the sending tests (tests/mail/servers/postfixserver.sh)
  poppler-utils
  dpkg-dev debhelper                # tst_package: dpkg-buildpackage builds the package (debian/)
  devscripts                        # tst_package: hardening-check reads the packaged program
  lintian desktop-file-utils appstream man-db   # tst_package: Debian's checks of the package
  libxcb1-dev libxcb-damage0-dev    # bench_startup (built with the tests) watches the X server
  at-spi2-core dbus x11-utils python3-pyatspi   # tst_atspi: the accessibility bus, read as a screen reader reads it
  qttranslations5-l10n              # Qt's own texts in German (qtbase_de.qm, qtwebengine_de.qm)
  locales                           # the German locale the German tests build with localedef
  openbox                           # tst_smallscreen: a window manager that puts windows where they ask
  dosfstools fusefat                # tst_textfile: saves on a real FAT file system (an image, loop-mounted or through FUSE)
)

# scripts/screenshots.sh: the README's pictures of the windows.
SCREENSHOT_PACKAGES=(
  xvfb xauth xdotool imagemagick python3
)

# tests/packaging/reproducible.sh: two package builds compared.
REPRODUCIBLE_PACKAGES=(
  dpkg-dev debhelper diffoscope-minimal locales   # locales: localedef for the German build
)

BENCH_PACKAGES=(
  curl python3 valgrind
  libssl-dev                        # bench_imapload's floor client is written on OpenSSL
  clang libclang-rt-14-dev
)

# ensure_packages PKG...: installs those not installed yet, with sudo unless
# we are root. Nothing happens when all are present.
ensure_packages() {
  local missing=()
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  # Postfix without a system configuration: the package then starts no
  # system instance (the tests run one of their own with postfix -c DIR).
  if printf '%s\n' "${missing[@]}" | grep -qx postfix; then
    echo "postfix postfix/main_mailer_type select No configuration" | "${sudo[@]}" debconf-set-selections
  fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

jobs_count() {
  nproc 2>/dev/null || echo 2
}
