#!/usr/bin/env python3
"""Validates Netrouse's JSON against the schemas in schema/ with a real
validator (Debian's python3-jsonschema, draft 2020-12).

  validate.py report FILE...   each file one `netrouse --json` document (a
                               directory: its *.json files; none at all is
                               a skip, status 77, where CI is not set)
  validate.py listen FILE...   each line of each file one `netrouse-listen --json` line
  validate.py evidence FILE... each file one `netrouse --save-evidence` file (a
                               directory: its *.evidence files)

As a module: `listen_line_problems(obj)`, `report_problems(obj)`,
`evidence_problems(obj)` and `relay_answer_problems(obj)` (a body
netrouse-relay answers) give the validator's messages for one object ([]
when it holds)."""
import json
import os
import sys

import jsonschema

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from suite import skip  # noqa: E402

here = os.path.dirname(os.path.abspath(__file__))
schemas = os.path.join(here, "..", "..", "schema")


def _validator(name):
    with open(os.path.join(schemas, name), encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    return jsonschema.Draft202012Validator(schema)


_report = _validator("netrouse-report.schema.json")
_listen = _validator("netrouse-listen-line.schema.json")
_evidence = _validator("netrouse-evidence.schema.json")
_relay_answer = _validator("netrouse-relay-answer.schema.json")


def _problems(validator, obj):
    return ["%s at /%s" % (e.message[:300], "/".join(str(p) for p in e.absolute_path))
            for e in validator.iter_errors(obj)]


def report_problems(obj):
    return _problems(_report, obj)


def evidence_problems(obj):
    return _problems(_evidence, obj)


def relay_answer_problems(obj):
    return _problems(_relay_answer, obj)


def listen_line_problems(obj):
    return _problems(_listen, obj)


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ("report", "listen", "evidence"):
        print(__doc__)
        return 2
    kind, files = sys.argv[1], []
    suffix = ".evidence" if kind == "evidence" else ".json"
    for arg in sys.argv[2:]:
        if os.path.isdir(arg):
            files += sorted(os.path.join(arg, n) for n in os.listdir(arg) if n.endswith(suffix))
        elif not os.path.exists(arg) and kind in ("report", "evidence"):
            continue  # the scenarios' folder, where they did not run
        else:
            files.append(arg)
    if not files:
        skip("no documents (the scenarios did not run)")
    failures, checked = 0, 0
    for path in files:
        with open(path, encoding="utf-8") as f:
            objects = [json.loads(l) for l in f if l.strip()] if kind == "listen" else [json.load(f)]
        judge = {"report": report_problems, "listen": listen_line_problems, "evidence": evidence_problems}[kind]
        for obj in objects:
            checked += 1
            problems = judge(obj)
            for p in problems:
                print(f"FAIL: {path}: {p}")
            failures += bool(problems)
    print(f"{checked} checked, {failures} failed")
    return 1 if failures or not checked else 0


if __name__ == "__main__":
    sys.exit(main())
