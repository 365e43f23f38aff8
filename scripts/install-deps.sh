#!/usr/bin/env bash
# Installs the Debian packages Velmora needs that are not yet installed.
#   scripts/install-deps.sh run    build and run the program
#   scripts/install-deps.sh test   also what the tests need
set -euo pipefail
mode=${1:-run}

pkgs=(cmake make g++ pkg-config libexpat1-dev zlib1g-dev libzip-dev libpcre2-dev libicu-dev
      nlohmann-json3-dev tcl8.6-dev tk8.6-dev libssl-dev
      libreoffice-writer-nogui fonts-noto-cjk xdg-utils)
if [ "$mode" = test ]; then
  # Calc only serves the tests that prove written workbooks open in an office program.
  pkgs+=(libgtest-dev xvfb xauth libtk-img python3 python3-openpyxl python3-lxml clang lld ninja-build libreoffice-calc-nogui)
fi

updated=0
install_missing() {
  local missing=() p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then sudo=sudo; else
      echo "需要以 root 身份安装：${missing[*]}" >&2; exit 1
    fi
  fi
  echo "安装缺少的软件包：${missing[*]}"
  if [ $updated -eq 0 ]; then $sudo apt-get update -qq; updated=1; fi
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

install_missing "${pkgs[@]}"
if [ "$mode" = test ]; then
  # The sanitizer runtimes come with the version of the clang installed.
  major=$(clang -dumpversion | cut -d. -f1)
  install_missing "libclang-rt-$major-dev"
fi
