#!/usr/bin/env bash
# Runs each fuzz target in BIN for SECONDS, seeded with small packages made here and, where it is
# present, the document parts of the shared corpus. A crash leaves its input in the work folder and fails.
set -euo pipefail
bin="$(cd "$1" && pwd)"
seconds=${2:-60}
here="$(cd "$(dirname "$0")/.." && pwd)"
corpus="${VLM_CORPUS_DIR:-$here/../shared/corpus}"
if [ ! -d "$corpus" ]; then
  if [ -n "${VLM_REQUIRE_CORPUS:-}" ] && [ "$VLM_REQUIRE_CORPUS" != 0 ]; then
    echo "缺少真实文档文件夹：$corpus（可用 VLM_CORPUS_DIR 指定）" >&2; exit 1
  fi
  echo "未找到真实文档目录 $corpus（可用 VLM_CORPUS_DIR 指定）：只用此处生成的种子"
fi
work="$(dirname "$bin")/fuzz-work"
rm -rf "$work"; mkdir -p "$work/seeds-docx" "$work/seeds-xml" "$work/new-docx" "$work/new-xml" "$work/seeds-text" "$work/new-text" \
  "$work/seeds-json" "$work/new-json" "$work/seeds-fix" "$work/new-fix" "$work/seeds-ref" "$work/new-ref"
i=0
for t in "第一章 绪论" "1.2.3 方法" "第二节、" "参考文献" "摘 要" "关键词：" "三、结论" "小四号宋体，加粗，首行缩进2字符，行距固定值20磅" \
         "页边距：上2.5cm，下2.5cm，左3cm，右2.5cm" "目录.........12" "Hello, world (test)." "附录A"; do
  printf '%s' "$t" > "$work/seeds-text/s$i"; i=$((i+1))
done

/usr/bin/python3 - "$work" "$corpus" <<'PY'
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

# The fix pipeline: main parts of real theses cut into runs of whole body elements (the start,
# the first chapter, the reference list), each still well-formed, small enough to fuzz fast.
# The reference rewriter: the entries of those reference lists, one a line, number dropped.
import io, re
import xml.etree.ElementTree as ET
WNS = '{http://schemas.openxmlformats.org/wordprocessingml/2006/main}'
def text_of(el):
    return ''.join(t.text or '' for t in el.iter(WNS + 't')).strip()
for p in sorted(glob.glob(os.path.join(corpus, '*.docx'))):
    try:
        with zipfile.ZipFile(p) as z:
            data = z.read('word/document.xml')
            # The parts the fix copies as they stand, for the inputs it places there.
            for name in ('word/settings.xml', 'word/fontTable.xml', 'word/numbering.xml', 'word/footnotes.xml'):
                if name in z.namelist() and z.getinfo(name).file_size <= 60000:
                    open(os.path.join(work, 'seeds-fix', os.path.basename(p) + '.' + os.path.basename(name)),
                         'wb').write(z.read(name))
    except Exception:
        continue
    for _, (prefix, uri) in ET.iterparse(io.BytesIO(data), events=['start-ns']):
        try:
            ET.register_namespace(prefix, uri)
        except ValueError:
            pass
    root = ET.fromstring(data)
    body = root.find(WNS + 'body')
    if body is None:
        continue
    kids = list(body)
    texts = [text_of(k) for k in kids]
    starts = {0}
    for i, t in enumerate(texts):
        if re.match(r'^(第一章|1\s|1\.\s*[\u4e00-\u9fff])', t):
            starts.add(i)
            break
    refs = [i for i, t in enumerate(texts) if re.sub(r'\s', '', t) in ('参考文献', 'References')]
    if refs:
        starts.add(refs[-1])
    base = os.path.basename(p)
    for n, s0 in enumerate(sorted(starts)):
        part = kids[s0:s0 + 40]
        doc = ET.Element(root.tag, root.attrib)
        b = ET.SubElement(doc, body.tag)
        b.extend(part)
        if kids and kids[-1].tag == WNS + 'sectPr' and kids[-1] not in part:
            b.append(kids[-1])
        out = ET.tostring(doc, encoding='utf-8')
        if len(out) <= 60000:
            open(os.path.join(work, 'seeds-fix', f'{base}.{n}.xml'), 'wb').write(out)
    # Entries are numbered by hand or by Word; either way the paragraphs after the last
    # reference heading up to the next section title are the entries.
    paras = [text_of(q) for q in root.iter(WNS + 'p')]
    heads = [i for i, t in enumerate(paras) if re.sub(r'\s|：|:', '', t) in ('参考文献', 'References')]
    if heads:
        entries = []
        for t in paras[heads[-1] + 1:]:
            if re.match(r'^(致\s*谢|附\s*录|Acknowledg)', t) or len(entries) >= 48:
                break
            t = re.sub(r'^\s*[\[［]\s*\d+\s*[\]］]\s*', '', t)
            if t:
                entries.append(t)
        for k in range(0, len(entries), 8):
            open(os.path.join(work, 'seeds-ref', f'{base}.{k}.txt'), 'w').write('\n'.join(entries[k:k + 8]))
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
  for t in "$corpus"/*template*.docx; do
    [ -f "$t" ] || continue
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
    fuzz_fix_pipeline) seeds="$work/new-fix $work/seeds-fix" ;;
    fuzz_ref_rewrite) seeds="$work/new-ref $work/seeds-ref" ;;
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
