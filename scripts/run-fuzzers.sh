#!/usr/bin/env bash
# Runs each fuzz target in BIN for SECONDS, seeded with small packages made here and the
# document parts of the shared corpus. A crash leaves its input in the work folder and fails.
set -euo pipefail
bin="$(cd "$1" && pwd)"
seconds=${2:-60}
here="$(cd "$(dirname "$0")/.." && pwd)"
work="$(dirname "$bin")/fuzz-work"
rm -rf "$work"; mkdir -p "$work/seeds-docx" "$work/seeds-xml" "$work/new-docx" "$work/new-xml" "$work/seeds-text" "$work/new-text" \
  "$work/seeds-json" "$work/new-json"
i=0
for t in "第一章 绪论" "1.2.3 方法" "第二节、" "参考文献" "摘 要" "关键词：" "三、结论" "小四号宋体，加粗，首行缩进2字符，行距固定值20磅" \
         "页边距：上2.5cm，下2.5cm，左3cm，右2.5cm" "目录.........12" "Hello, world (test)." "附录A"; do
  printf '%s' "$t" > "$work/seeds-text/s$i"; i=$((i+1))
done

/usr/bin/python3 - "$work" "$here/../shared/corpus" <<'PY'
import sys, zipfile, os, glob
work, corpus = sys.argv[1], sys.argv[2]
W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'
docs = [
    f'<w:document {W}><w:body><w:p><w:r><w:t>第一章 绪论</w:t></w:r></w:p></w:body></w:document>',
    f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<w:document {W} xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" mc:Ignorable="w14"><w:body><w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl><w:sectPr><w:pgMar w:top="1440"/></w:sectPr></w:body></w:document>',
]
for i, d in enumerate(docs):
    with zipfile.ZipFile(os.path.join(work, 'seeds-docx', f'seed{i}.docx'), 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('word/document.xml', d)
    open(os.path.join(work, 'seeds-xml', f'seed{i}.xml'), 'w').write(d)
for p in sorted(glob.glob(os.path.join(corpus, '*.docx'))):
    try:
        with zipfile.ZipFile(p) as z:
            for name in ('word/styles.xml', '[Content_Types].xml', 'word/_rels/document.xml.rels'):
                if name in z.namelist():
                    data = z.read(name)[:60000]
                    open(os.path.join(work, 'seeds-xml', os.path.basename(p) + '.' + name.replace('/', '_')), 'wb').write(data)
    except Exception:
        pass
PY

# Profiles: a hand-written one with the shapes the checks read, and those the built
# format-profile makes from the corpus templates.
cat > "$work/seeds-json/hand.json" <<'JSON'
{"headings": {"1": {"font": "黑体", "size": "32", "bold": true, "align": "center"}, "2": {"size": 28}, "3": {"size": "24"}},
 "headingStyles": {"1": {"level": 1, "styleId": "Heading1", "sz": "32"}},
 "body": {"font": "宋体", "size": "24", "firstLineChars": 200, "line": "360"},
 "levels": {"1": {"sz": "32", "bold": true, "align": "center", "line_rule": "exact", "line_val": 20, "before_pt": 12}},
 "page": {"top": "1440", "bottom": 1440, "left": "1800", "right": 1700.5, "gutter": null},
 "tables": {"threeLine": true}, "spec": {"page": {"top_cm": 2.5}, "h1": {"zh_font": "黑体", "sz": 32}}}
JSON
if [ -x "$bin/format-profile" ]; then
  for t in "$here"/../shared/corpus/*template*.docx; do
    "$bin/format-profile" "$t" -o "$work/seeds-json/$(basename "$t" .docx).json" >/dev/null 2>&1 || true
  done
fi

# Each target is one process on one core: they run side by side, as many at once as there are cores.
run_one() {  # run_one TARGET: its log in the work folder, its status as the result
  local target=$1 name seeds
  name=$(basename "$target")
  case "$name" in
    fuzz_docx_load) seeds="$work/new-docx $work/seeds-docx" ;;
    fuzz_text_rules) seeds="$work/new-text $work/seeds-text" ;;
    fuzz_profile_check) seeds="$work/new-json $work/seeds-json" ;;
    *) seeds="$work/new-xml $work/seeds-xml" ;;
  esac
  # shellcheck disable=SC2086
  (cd "$work" && "$target" -max_total_time="$seconds" -seed="${VLM_FUZZ_SEED:-1}" -max_len=65536 -rss_limit_mb=2048 -timeout=10 \
      -print_final_stats=1 $seeds > "$work/$name.log" 2>&1)
}
slots=${VLM_FUZZ_JOBS:-$(nproc)}
targets=("$bin"/fuzz_*)
pids=()
for i in "${!targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$slots" ]; do wait -n || true; done
  echo "-- $(basename "${targets[$i]}") for ${seconds}s"
  run_one "${targets[$i]}" & pids[$i]=$!
done
status=0
for i in "${!targets[@]}"; do
  name=$(basename "${targets[$i]}")
  if ! wait "${pids[$i]}"; then
    echo "$name failed:"; tail -n 40 "$work/$name.log"; status=1
  else
    echo "$name: $(grep -E 'stat::number_of_executed_units' "$work/$name.log" | tail -n 1)"
  fi
done
exit $status
