// Builds the page into --out-dir (default dist), checks that the output is exactly the page, one style
// sheet and one script module, and prints their Brotli size against the budget of the embedded files.
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { argv, exit } from 'node:process';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants } from 'node:zlib';
import { build } from 'vite';

const BUDGET_BYTES = 25_000;

const root = fileURLToPath(new URL('..', import.meta.url));
const flag = argv.indexOf('--out-dir');
const outDir = flag === -1 ? join(root, 'dist') : argv[flag + 1];

await build({ root, logLevel: 'warn', build: { outDir } });

const files = readdirSync(outDir, { recursive: true, withFileTypes: true })
  .filter((entry) => entry.isFile())
  .map((entry) => relative(outDir, join(entry.parentPath, entry.name)))
  .sort();
const expected = [/^index\.html$/, /^assets\/[\w-]+\.css$/, /^assets\/[\w-]+\.js$/];
if (files.length !== 3 || !expected.every((pattern) => files.some((file) => pattern.test(file)))) {
  console.error(`ui build: expected index.html, one style sheet and one script, got: ${files.join(', ')}`);
  exit(1);
}

let total = 0;
for (const file of files) {
  const bytes = readFileSync(join(outDir, file));
  const size = brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
  total += size;
  console.log(`  ${file}: ${bytes.length} bytes, ${size} Brotli`);
}
console.log(`ui build: ${total} bytes Brotli-compressed in ${files.length} files (budget ${BUDGET_BYTES})`);
if (total > BUDGET_BYTES) {
  console.error('ui build: over budget');
  exit(1);
}
