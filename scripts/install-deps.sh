#!/usr/bin/env bash
# Installs the Debian packages Velmora needs that are not yet installed.
#   scripts/install-deps.sh run    build and run the program
#   scripts/install-deps.sh test   also what the tests need
set -euo pipefail
mode=${1:-run}

pkgs=(cmake make g++ pkg-config libexpat1-dev zlib1g-dev libzip-dev libpcre2-dev libicu-dev
      nlohmann-json3-dev tcl8.6-dev tk8.6-dev libssl-dev libgtest-dev
      libreoffice-writer-nogui fonts-noto-cjk xdg-utils)
if [ "$mode" = test ]; then
  # Calc only serves the tests that prove written workbooks open in an office program.
  pkgs+=(xvfb xauth libtk-img python3 python3-openpyxl clang libclang-rt-14-dev lld ninja-build libreoffice-calc-nogui)
fi

missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then sudo=sudo; else
    echo "需要以 root 身份安装：${missing[*]}" >&2; exit 1
  fi
fi
echo "安装缺少的软件包：${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
