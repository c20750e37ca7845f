// Times npm's rss-parser on whole files: parseString on the file's text,
// decoded once before timing. Prints, per file:
//   FILE BYTES RUNS BEST_SECONDS MEDIAN_SECONDS
// usage: node time_rssparser.js MIN_SECONDS FILE...
'use strict';
const fs = require('fs');
const path = require('path');
const Parser = require(path.join(__dirname, '..', 'node_modules', 'rss-parser'));

async function timeFile(file, minSeconds) {
  const bytes = fs.readFileSync(file);
  const text = bytes.toString('utf8');
  const parser = new Parser();
  const times = [];
  const start = process.hrtime.bigint();
  let items = 0;
  while (times.length < 3 || Number(process.hrtime.bigint() - start) / 1e9 < minSeconds) {
    const t0 = process.hrtime.bigint();
    const feed = await parser.parseString(text);
    times.push(Number(process.hrtime.bigint() - t0) / 1e9);
    items = feed.items.length;
  }
  times.sort((a, b) => a - b);
  process.stdout.write(`${file} ${bytes.length} ${times.length} ${times[0].toFixed(9)} ` +
                       `${times[times.length >> 1].toFixed(9)} items=${items}\n`);
}

(async () => {
  const [minSeconds, ...files] = process.argv.slice(2);
  for (const f of files) await timeFile(f, Number(minSeconds));
})().catch((e) => { console.error(e); process.exit(1); });
