#!/usr/bin/env bash
# Installs what is missing, builds, and starts Velmora.
#   ./velmora.sh                      the window
#   ./velmora.sh COMMAND [ARGS...]    one engine command, e.g. ./velmora.sh format-checker thesis.docx
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
commands=(format-profile format-checker format-check headings-fix ref-reformat)
"$here/scripts/install-deps.sh" run
# The program needs no tests and no real documents; a tree configured before (./test.sh's) keeps
# its settings.
tests=()
[ -f "$here/build/CMakeCache.txt" ] || tests=(-DVLM_TESTS=OFF)
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${tests[@]}" >/dev/null
cmake --build "$here/build" --target vlm_programs -j"$(nproc)" >/dev/null
bin="$here/build/bin"

[ $# -eq 0 ] && exec "$bin/velmora"
cmd=$1; shift
for c in "${commands[@]}"; do
  [ "$c" = "$cmd" ] && exec "$bin/$cmd" "$@"
done
echo "未知命令：$cmd（可用的命令：${commands[*]}）" >&2
exit 2
