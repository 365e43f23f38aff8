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
# Profiles and written documents live at fixed places, so paths printed in reports are the same
# on every run.
prof="${TMPDIR:-/tmp}/vlm-record-profiles"
made="${TMPDIR:-/tmp}/vlm-record-written"
rm -rf "$out" "$prof" "$made"; mkdir -p "$out" "$prof" "$made"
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
# Written packages are kept unpacked, one file per entry, so a difference shows where it is.
unpack() {  # unpack PACKAGE NAME
    [ -f "$1" ] || return 0
    python3 - "$1" "$out/$2" <<'PY'
import os, re, sys, zipfile
# The clock's time written into comments and document properties is blanked out.
stamp = re.compile(rb"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(?:\.\d+)?Z")
with zipfile.ZipFile(sys.argv[1]) as z:
    for i in z.infolist():
        if i.filename.endswith("/"):
            continue
        dest = os.path.join(sys.argv[2], i.filename)
        os.makedirs(os.path.dirname(dest), exist_ok=True)
        with open(dest, "wb") as f:
            f.write(stamp.sub(b"TIME", z.read(i)))
    with open(sys.argv[2] + ".entries", "w") as f:
        f.write("\n".join(i.filename for i in z.infolist()) + "\n")
PY
}
for d in "$corpus"/*.docx; do
    n=$(basename "$d")
    for p in none "$prof"/*.json; do
        [ "$p" = none ] || [ -f "$p" ] || continue
        t=$([ "$p" = none ] && echo general || basename "$p" .json)
        popt=(); [ "$p" = none ] || popt=(--profile "$p")
        rm -rf "$made"/*
        rec "$n.fix.$t" "$bin/headings-fix" "$d" "$made/fixed.docx" "${popt[@]}" \
            --report "$made/report.docx" --xlsx "$made/detail.xlsx"
        unpack "$made/fixed.docx" "$n.fix.$t.docx"
        unpack "$made/report.docx" "$n.fix.$t.report"
        unpack "$made/detail.xlsx" "$n.fix.$t.xlsx"
        rm -rf "$made"/*
        rec "$n.annotate.$t" "$bin/headings-fix" "$d" "$made/noted.docx" "${popt[@]}" --no-modify --author 审阅
        unpack "$made/noted.docx" "$n.annotate.$t.docx"
    done
    rm -rf "$made"/*
    rec "$n.refs" "$bin/ref-reformat" "$d" -o "$made/refs.docx"
    unpack "$made/refs.docx" "$n.refs.docx"
done
echo "recorded $(ls "$out" | grep -vc '\.err$') outputs in $out"
