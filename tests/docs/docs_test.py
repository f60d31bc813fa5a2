#!/usr/bin/env python3
"""What a reader of the Markdown files follows works: every relative link
and picture points at a file of the repository (and a link into a Markdown
file at one of its headings), the README's two commands are targets of the
Makefile, and the README stays short enough to read (the rest is in docs/).

Usage: docs_test.py REPOSITORY-ROOT
"""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from suite import Suite  # noqa: E402

root = os.path.abspath(sys.argv[1])
suite = Suite()
LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")


def markdown_files():
    listed = subprocess.run(["git", "-C", root, "ls-files", "--cached", "--others", "--exclude-standard", "*.md",
                             "**/*.md"], stdout=subprocess.PIPE, text=True)
    names = set(listed.stdout.split()) if listed.returncode == 0 else set()
    if not names:  # not a git checkout: the tree itself
        for folder, dirs, files in os.walk(root):
            dirs[:] = [d for d in dirs if d not in ("build", "node_modules", ".git", "dist")]
            names.update(os.path.relpath(os.path.join(folder, f), root) for f in files if f.endswith(".md"))
    return sorted(n for n in names if "node_modules" not in n)


def slug(heading):
    """The anchor a Markdown renderer gives a heading (GitHub's rule)."""
    text = re.sub(r"[`*_]", "", heading.strip().lower())
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path):
    with open(path, encoding="utf-8") as f:
        return {slug(line.lstrip("#")) for line in f if line.startswith("#")}


for name in markdown_files():
    path = os.path.join(root, name)
    with open(path, encoding="utf-8") as f:
        text = f.read()
    # Code is not a link.
    text = re.sub(r"```.*?```", "", text, flags=re.S)
    text = re.sub(r"`[^`]*`", "", text)
    for target in LINK.findall(text):
        if re.match(r"^[a-z]+:", target):
            continue  # another site
        file_part, _, fragment = target.partition("#")
        resolved = os.path.normpath(os.path.join(os.path.dirname(path), file_part)) if file_part else path
        ok = os.path.exists(resolved) and resolved.startswith(root)
        if ok and fragment and resolved.endswith(".md"):
            ok = fragment in anchors(resolved)
        suite.check(f"{name}: {target}", ok, f"{resolved} is missing" if not os.path.exists(resolved)
                    else f"no heading #{fragment} in {resolved}")

with open(os.path.join(root, "README.md"), encoding="utf-8") as f:
    readme = f.read().split("\n")
with open(os.path.join(root, "Makefile"), encoding="utf-8") as f:
    targets = set(re.findall(r"^([\w.-]+):", f.read(), flags=re.M))
commands = re.findall(r"^\s+make (\w+)", "\n".join(readme[:12]), flags=re.M)
suite.check(f"the README's first lines give make run and make test ({commands})",
            commands[:2] == ["run", "test"], readme[:12])
suite.check("both are targets of the Makefile", {"run", "test"} <= targets, sorted(targets))
suite.check(f"README.md is short ({len(readme)} lines, under 250)", len(readme) < 250)
suite.finish()
