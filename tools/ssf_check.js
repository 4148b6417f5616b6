#!/usr/bin/env node
// Displayed text of number cells, checked against an independent formatter.
//
// usage: node tools/ssf_check.js DUMP_BIN CORPUS_DIR [--known FILE] [--show N]
//
// Runs `DUMP_BIN --cells` over every workbook in CORPUS_DIR/files (or CORPUS_DIR
// itself), takes each number cell whose number format is not General and not one
// of the locale formats 14, 20 and 22 (those follow the machine's locale by
// design), renders its raw value with the `ssf` package under the same format
// and date system, and compares the texts. Differences are grouped by format;
// a format listed in the known-differences file (the format as a JSON string,
// TAB, the reason; one per line)
// is counted apart. Exit status 1 when a difference is not a known one.
//
// ssf is not vendored: install it beside the build, for example
//   npm install --prefix build/ssf ssf@0.11.2
//   NODE_PATH=build/ssf/node_modules node tools/ssf_check.js build/tools/quillmet-dump ../shared/corpus2
'use strict';
const fs = require('fs');
const path = require('path');
const { spawnSync } = require('child_process');
const SSF = require('ssf');

function unescape(t) {
  return t.replace(/\\(.)/g, (m, c) => ({ '\\': '\\', t: '\t', n: '\n', r: '\r' }[c] ?? m));
}

function main() {
  const args = process.argv.slice(2);
  let known = path.join(__dirname, 'ssf_check_known.tsv');
  let show = 3;
  const pos = [];
  for (let i = 0; i < args.length; ++i) {
    if (args[i] === '--known') known = args[++i];
    else if (args[i] === '--show') show = Number(args[++i]);
    else pos.push(args[i]);
  }
  if (pos.length !== 2) {
    console.error('usage: ssf_check.js DUMP_BIN CORPUS_DIR [--known FILE] [--show N]');
    process.exit(2);
  }
  const [dump, corpus] = pos;
  const knownFormats = new Map();
  if (fs.existsSync(known)) {
    for (const line of fs.readFileSync(known, 'utf8').split('\n')) {
      if (!line || line.startsWith('#')) continue;
      const tab = line.indexOf('\t');
      knownFormats.set(JSON.parse(tab < 0 ? line : line.slice(0, tab)), tab < 0 ? '' : line.slice(tab + 1));
    }
  }
  const dir = fs.existsSync(path.join(corpus, 'files')) ? path.join(corpus, 'files') : corpus;
  const files = fs.readdirSync(dir).filter((f) => /\.(xlsx|xlsm|xls|xlsb)$/i.test(f)).sort();

  let cells = 0, agree = 0, knownDiff = 0, negativeDates = 0, ssfRefused = 0, unreadable = 0;
  const diffs = new Map();  // format -> {count, examples}
  for (const f of files) {
    const r = spawnSync(dump, ['--cells', path.join(dir, f)], { encoding: 'utf8', maxBuffer: 1 << 30 });
    if (r.status !== 0) { ++unreadable; continue; }
    const formats = new Map();
    let date1904 = false;
    for (const line of r.stdout.split('\n')) {
      if (line.startsWith('# date1904 ')) { date1904 = line.endsWith('1'); continue; }
      if (line.startsWith('# format ')) {
        const rest = line.slice('# format '.length);
        const tab = rest.indexOf('\t');
        formats.set(Number(rest.slice(0, tab)), unescape(rest.slice(tab + 1)));
        continue;
      }
      if (line.startsWith('#') || !line) continue;
      const [addr, kind, , idText, raw, shown] = line.split('\t');
      if (kind !== 'float' && kind !== 'float-formula') continue;
      const id = Number(idText);
      if (id === 0 || id === 14 || id === 20 || id === 22) continue;
      const fmt = formats.get(id);
      if (fmt === undefined || fmt === '' || /^general$/i.test(fmt)) continue;
      const value = Number(raw);
      const ours = unescape(shown ?? '');
      let theirs;
      try {
        theirs = SSF.format(fmt, value, { date1904 });
      } catch (e) {
        ++ssfRefused;
        continue;
      }
      ++cells;
      if (theirs === ours) { ++agree; continue; }
      // Excel fills a cell whose date is before the epoch with "#"; ssf gives "",
      // the reader shows the number (the text must carry the value somehow).
      if (theirs === '' && value < 0) { ++negativeDates; continue; }
      if (knownFormats.has(fmt)) { ++knownDiff; continue; }
      let d = diffs.get(fmt);
      if (!d) diffs.set(fmt, (d = { count: 0, examples: [] }));
      ++d.count;
      if (d.examples.length < show) d.examples.push(`${f} ${addr} ${raw}: ours ${JSON.stringify(ours)}, ssf ${JSON.stringify(theirs)}`);
    }
  }
  const sorted = [...diffs.entries()].sort((a, b) => b[1].count - a[1].count);
  for (const [fmt, d] of sorted) {
    console.log(`DIFF ${d.count}\t${JSON.stringify(fmt)}`);
    for (const e of d.examples) console.log(`    ${e}`);
  }
  const other = sorted.reduce((n, [, d]) => n + d.count, 0);
  console.log(`files ${files.length} (unreadable ${unreadable}); number cells compared ${cells}: ` +
              `agree ${agree}, negative dates ${negativeDates}, known differences ${knownDiff}, other differences ${other} in ${sorted.length} formats; ` +
              `formats ssf refused ${ssfRefused}`);
  process.exit(other > 0 ? 1 : 0);
}

main();
