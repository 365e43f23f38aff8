#!/usr/bin/env bash
# Records what the engine commands print for every document of ../shared/corpus, so a change that
# must not alter results can be compared byte for byte. Run by hand, from the project root:
#   scripts/record-outputs.sh OUTDIR [BIN]     then   diff -r BEFORE AFTER
# Each file holds the standard output, then the standard error and exit status.
set -u
out=${1:?usage: record-outputs.sh OUTDIR [BIN]}
bin=${2:-build/bin}
here="$(cd "$(dirname "$0")/.." && pwd)"
corpus="$here/../shared/corpus"
# Profiles live at one fixed place, so paths printed in reports are the same on every run.
prof="${TMPDIR:-/tmp}/vlm-record-profiles"
rm -rf "$out" "$prof"; mkdir -p "$out" "$prof"
rec() {  # rec NAME CMD...
    local f="$out/$1"; shift
    "$@" >"$f" 2>"$f.err"; echo "exit $?" >>"$f.err"
}
docs=("$corpus"/*.doc "$corpus"/*.docx)
for d in "${docs[@]}"; do
    n=$(basename "$d")
    case "$n" in *template*)
        rec "$n.profile" "$bin/format-profile" "$d"
        "$bin/format-profile" "$d" -o "$prof/$n.json" >/dev/null 2>&1 ;;
    esac
done
for d in "${docs[@]}"; do
    n=$(basename "$d")
    rec "$n.checker.md" "$bin/format-checker" "$d"
    rec "$n.checker.json" "$bin/format-checker" "$d" --json
    for p in "$prof"/*.json; do
        [ -f "$p" ] || continue
        t=$(basename "$p" .json)
        rec "$n.checker.$t.md" "$bin/format-checker" "$d" --profile "$p"
        rec "$n.checker.$t.json" "$bin/format-checker" "$d" --profile "$p" --json
        rec "$n.check.$t.md" "$bin/format-check" "$d" "$p"
    done
done
echo "recorded $(ls "$out" | grep -vc '\.err$') outputs in $out"
