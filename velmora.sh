#!/usr/bin/env bash
# Installs what is missing, builds, and starts Velmora.
#   ./velmora.sh                      the window
#   ./velmora.sh COMMAND [ARGS...]    one engine command, e.g. ./velmora.sh format-checker thesis.docx
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/install-deps.sh" run
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$here/build" --target vlm_programs -j"$(nproc)" >/dev/null
bin="$here/build/bin"

if [ $# -eq 0 ]; then
  # The program checks the window toolkit first; it opens a window once the window module exists.
  if [ -x "$bin/velmora" ] && [ -d "$here/vlm_app/gui" ]; then exec "$bin/velmora"; fi
  echo "窗口尚未提供。可运行的引擎命令："
  for c in format-profile format-checker format-check headings-fix ref-reformat; do
    [ -x "$bin/$c" ] && echo "  ./velmora.sh $c ..."
  done
  exit 0
fi
cmd=$1; shift
case "$cmd" in
  format-profile|format-checker|format-check|headings-fix|ref-reformat) ;;
  *) echo "未知命令：$cmd" >&2; exit 2 ;;
esac
if [ ! -x "$bin/$cmd" ]; then echo "命令尚未提供：$cmd" >&2; exit 2; fi
exec "$bin/$cmd" "$@"
