// Constrained Language Mode: the language mode AppLocker- and WDAC-managed
// PCs run scripts in. Every type literal ([T], casts, static calls) and
// every New-Object type of each script must be on Microsoft's list of the
// types that mode allows (about_Language_Modes, "ConstrainedLanguage
// mode"), and no COM object may be made. The scripts come as a JSON array
// of {"name", "script"} on standard input; with a file argument of such
// entries, each of those must be refused first, so that a check which
// lets everything through cannot pass.
// Usage: node clm.mjs [MUST-FAIL.json] < scripts.json
import { readFileSync } from 'fs';
import { parser, walk } from './parser.mjs';

// Microsoft, about_Language_Modes: the types permitted in
// ConstrainedLanguage mode (type accelerators as listed there; pscustomobject
// is the accelerator of psobject, which the list names).
const allowed = new Set([
  'adsi', 'adsisearcher', 'alias', 'allowemptycollection', 'allowemptystring', 'allownull', 'argumentcompleter',
  'array', 'bigint', 'bool', 'byte', 'char', 'cimclass', 'cimconverter', 'ciminstance', 'cimsession', 'cimtype',
  'cmdletbinding', 'cultureinfo', 'datetime', 'decimal', 'double', 'dsclocalconfigurationmanager', 'dscproperty',
  'dscresource', 'experimentaction', 'experimental', 'experimentalfeature', 'float', 'guid', 'hashtable', 'int',
  'int16', 'int32', 'int64', 'ipaddress', 'ipendpoint', 'long', 'mailaddress',
  'microsoft.powershell.commands.modulespecification', 'nullstring', 'objectsecurity', 'ordered', 'outputtype',
  'parameter', 'physicaladdress', 'pscredential', 'pscustomobject', 'psdefaultvalue', 'pslistmodifier', 'psobject',
  'psprimitivedictionary', 'pstypenameattribute', 'ref', 'regex', 'sbyte', 'securestring', 'semver', 'short',
  'single', 'string', 'supportswildcards', 'switch', 'timespan', 'uint', 'uint16', 'uint32', 'uint64', 'ulong',
  'uri', 'ushort', 'validatecount', 'validatedrive', 'validatelength', 'validatenotnull', 'validatenotnullorempty',
  'validatepattern', 'validaterange', 'validatescript', 'validateset', 'validatetrusteddata', 'validateuserdrive',
  'version', 'void', 'wildcardpattern', 'wmi', 'wmiclass', 'wmisearcher', 'x500distinguishedname',
  'x509certificate', 'xml',
  // The same types by their .NET names.
  'system.string', 'system.int32', 'system.int64', 'system.boolean', 'system.byte', 'system.char',
  'system.datetime', 'system.decimal', 'system.double', 'system.single', 'system.guid', 'system.array',
  'system.collections.hashtable', 'system.text.regularexpressions.regex', 'system.timespan', 'system.version',
  'system.uri', 'system.void', 'system.management.automation.psobject',
  'system.management.automation.pscustomobject',
]);

// "int[]" and "System.String[]" are arrays of an allowed type.
const typeAllowed = (name) => allowed.has(name.trim().toLowerCase().replace(/(\[\])+$/, ''));

function refusals(script) {
  const tree = parser.parse(script);
  const out = [];
  for (const node of walk(tree.rootNode)) {
    if (node.type === 'type_literal') {
      const spec = node.children.find((c) => c.type === 'type_spec');
      const name = spec ? spec.text : node.text.slice(1, -1);
      if (!typeAllowed(name)) out.push(`type [${name}]`);
    }
    if (node.type === 'command') {
      const command = node.children.find((c) => c.type === 'command_name');
      if (!command || command.text.toLowerCase() !== 'new-object') continue;
      const elements = node.children.find((c) => c.type === 'command_elements');
      const words = elements ? elements.children.filter((c) => c.type !== 'command_argument_sep') : [];
      let typeName = null;
      for (let i = 0; i < words.length; i++) {
        const text = words[i].text;
        if (/^-comobject$/i.test(text)) { out.push('New-Object -ComObject'); typeName = null; break; }
        if (/^-typename$/i.test(text)) { typeName = words[i + 1]?.text ?? ''; break; }
        if (!text.startsWith('-') && typeName === null) typeName = text;
      }
      if (typeName !== null) {
        const name = typeName.replace(/^['"]|['"]$/g, '');
        if (!typeAllowed(name)) out.push(`New-Object ${name}`);
      }
    }
  }
  return out;
}

let failed = 0;
const mustFail = process.argv[2];
if (mustFail) {
  for (const entry of JSON.parse(readFileSync(mustFail, 'utf8'))) {
    if (refusals(entry.script).length === 0) {
      console.log(`FAIL: the check let this through: ${JSON.stringify(entry.script)}`);
      process.exit(1);
    }
  }
}
const entries = JSON.parse(readFileSync(0, 'utf8'));
if (entries.length === 0) {
  console.log('FAIL: no scripts were sent');
  process.exit(1);
}
for (const entry of entries) {
  const found = refusals(entry.script);
  if (found.length > 0) {
    failed++;
    console.log(`FAIL: ${entry.name}: not allowed in Constrained Language Mode: ${[...new Set(found)].join(', ')}`);
  }
}
console.log(`Constrained Language Mode: ${entries.length - failed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
