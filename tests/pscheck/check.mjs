// Parses every script of the JSON array on standard input with the
// PowerShell grammar: each must parse without error, and an interface
// name put in through the quoting rule must stay one single-quoted string
// literal with nothing expanded inside it.
import { readFileSync } from 'fs';
import { parser, walk } from './parser.mjs';

// Optional first argument: a file of broken scripts that must each be
// rejected, so that a check which accepts everything cannot pass.
const brokenFile = process.argv[2];
const entries = JSON.parse(readFileSync(0, 'utf8'));
let passed = 0;
let failed = 0;
let quiet = false;
const fail = (entry, why) => {
  failed++;
  if (!quiet) console.log(`FAIL: ${why}\n  script: ${JSON.stringify(entry.script).slice(0, 300)}`);
};

// The grammar has no rule for a comma-separated list of bare words as a
// command argument (Format-List Name,Status), which PowerShell reads as an
// array of strings: it reports a missing node right at such a comma. That
// gap, and nothing else, is let through.
function isBarewordListGap(script, node) {
  const i = node.startIndex;
  return node.isMissing && script[i] === ',' && /[A-Za-z0-9_]/.test(script[i - 1] ?? '') &&
    /[A-Za-z_]/.test(script[i + 1] ?? '');
}

// PowerShell reads the typographic quotes U+2018 to U+201B as single
// quotes; the grammar does not. Mapping them first lets the check see a
// literal that one of them would end.
const asPowerShellReads = (text) => text.replace(/[\u2018-\u201B]/g, "'");

function check(original) {
  const entry = { ...original, script: asPowerShellReads(original.script) };
  if (entry.literal !== undefined) entry.literal = asPowerShellReads(entry.literal);
  const tree = parser.parse(entry.script);
  const bad = [...walk(tree.rootNode)].find(
    (n) => n.isError || (n.isMissing && !isBarewordListGap(entry.script, n)));
  if (bad) {
    const at = entry.script.slice(Math.max(0, bad.startIndex - 40), bad.startIndex + 40);
    fail(entry, `parse error at ${bad.startIndex} near ${JSON.stringify(at)}`);
    return;
  }
  if (entry.literal !== undefined) {
    const occurrences = entry.script.split(entry.literal).length - 1;
    const literals = [...walk(tree.rootNode)].filter(
      (n) => n.type === 'string_literal' && n.text === entry.literal);
    const clean = literals.every((n) =>
      n.children.every((c) => c.type === 'verbatim_string_characters'));
    if (occurrences === 0 || literals.length !== occurrences || !clean) {
      fail(entry, `name ${JSON.stringify(entry.name)} is not one verbatim string literal`);
      return;
    }
  }
  passed++;
}

if (brokenFile) {
  quiet = true;
  for (const entry of JSON.parse(readFileSync(brokenFile, 'utf8'))) {
    const before = failed;
    check(entry);
    if (failed === before) {
      quiet = false;
      fail(entry, 'the check accepted this broken script');
      process.exit(1);
    }
  }
  quiet = false;
  passed = 0;
  failed = 0;
}
if (entries.length === 0) fail({ script: '' }, 'no scripts were sent');
for (const entry of entries) check(entry);
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
