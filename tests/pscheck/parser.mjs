// The PowerShell grammar (tree-sitter-powershell) loaded once for the
// checks, and a walk over every node of a tree.
import { createRequire } from 'module';
import { Parser, Language } from 'web-tree-sitter';

const require = createRequire(import.meta.url);
await Parser.init();
const language = await Language.load(
  require.resolve('tree-sitter-powershell/tree-sitter-powershell.wasm'));
export const parser = new Parser();
parser.setLanguage(language);

export function* walk(node) {
  yield node;
  for (const child of node.children) yield* walk(child);
}
