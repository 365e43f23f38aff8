#!/usr/bin/env bash
# Records what the engine commands print for every document of the corpus (VLM_CORPUS_DIR, else
# ../shared/corpus), so a change that must not alter results can be compared byte for byte. Run
# by hand, from the project root:
#   scripts/record-outputs.sh OUTDIR [BIN [EXTRA.docx...]]     then   diff -r BEFORE AFTER
# Each file holds the standard output, then the standard error and exit status. headings-fix also
# leaves its corrected copy, change report and workbook unzipped part by part. Extra documents (the
# bench thesis, say) are recorded beside the corpus; ONLY=check or ONLY=fix records one group.
set -u
out=${1:?usage: record-outputs.sh OUTDIR [BIN [EXTRA.docx...]]}
bin=${2:-build/bin}
shift $(( $# < 2 ? $# : 2 ))
only=${ONLY:-}
here="$(cd "$(dirname "$0")/.." && pwd)"
corpus="${VLM_CORPUS_DIR:-$here/../shared/corpus}"
[ -d "$corpus" ] || { echo "缺少真实文档文件夹：$corpus（可用 VLM_CORPUS_DIR 指定）" >&2; exit 1; }
# Profiles live at one fixed place, so paths printed in reports are the same on every run.
prof="${TMPDIR:-/tmp}/vlm-record-profiles"
rm -rf "$out" "$prof"; mkdir -p "$out" "$prof"
out=$(cd "$out" && pwd)
rec() {  # rec NAME CMD...
    local f="$out/$1"; shift
    "$@" >"$f" 2>"$f.err"; echo "exit $?" >>"$f.err"
}
docs=("$corpus"/*.doc "$corpus"/*.docx "$@")
for d in "${docs[@]}"; do
    n=$(basename "$d")
    case "$n" in *template*)
        rec "$n.profile" "$bin/format-profile" "$d"
        "$bin/format-profile" "$d" -o "$prof/$n.json" >/dev/null 2>&1 ;;
    esac
done
for d in "${docs[@]}"; do
    [ "$only" = fix ] && break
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
# The outputs go to one fixed folder, so the paths the command prints are the same on every run.
fixdir="${TMPDIR:-/tmp}/vlm-record-fix"
unpack() {  # unpack ZIP DIR: every entry as a file, so the comparison does not see zip timestamps
    [ -f "$1" ] || return 0
    mkdir -p "$2" && (cd "$2" && unzip -qo "$1" && unzip -Z1 "$1" >ENTRIES)
    # Our comments carry the time of the run.
    [ -f "$2/word/comments.xml" ] &&
        sed -i 's/\(w:author="Velmora[^"]*" w:date="\)[^"]*"/\1(run time)"/g' "$2/word/comments.xml"
    return 0
}
fixrec() {  # fixrec NAME DOC [OPTIONS...]
    local name=$1 doc=$2; shift 2
    rm -rf "$fixdir"; mkdir -p "$fixdir"
    rec "$name" "$bin/headings-fix" "$doc" "$fixdir/out.docx" --report "$fixdir/report.docx" \
        --xlsx "$fixdir/changes.xlsx" "$@"
    unpack "$fixdir/out.docx" "$out/$name.copy"
    unpack "$fixdir/report.docx" "$out/$name.report"
    unpack "$fixdir/changes.xlsx" "$out/$name.xlsx"
}
for d in "${docs[@]}"; do
    [ "$only" = check ] && break
    case "$d" in *.docx) ;; *) continue ;; esac
    n=$(basename "$d")
    fixrec "$n.fix" "$d"
    fixrec "$n.fix.nomodify" "$d" --no-modify
    for p in "$prof"/*.json; do
        [ -f "$p" ] || continue
        t=$(basename "$p" .json)
        fixrec "$n.fix.$t" "$d" --profile "$p"
        fixrec "$n.fix.$t.nomodify" "$d" --profile "$p" --no-modify
    done
done
for d in "${docs[@]}"; do
    [ "$only" = check ] && break
    case "$d" in *.docx) ;; *) continue ;; esac
    n=$(basename "$d")
    rm -rf "$fixdir"; mkdir -p "$fixdir"
    rec "$n.refs" "$bin/ref-reformat" "$d" -o "$fixdir/refs.docx"
    unpack "$fixdir/refs.docx" "$out/$n.refs.copy"
done
rm -rf "$fixdir"
echo "recorded $(ls "$out" | grep -vc '\.err$') outputs in $out"
