#!/usr/bin/env python3
"""contrib/ansible/netrouse.yml run by Debian's ansible-playbook against
four inventory hosts on this machine (local connection). Becoming root
goes through a stand-in for su (ns-su) that puts each host's elevated
commands into a network namespace and host name of its own, so each host
diagnoses a different machine:
- lab-a and lab-b: one veth card each (lab-a0, lab-b0), the program copied;
- lab-c: only the loopback, the program used where it is ("installed");
- lab-d: a program that does not exist: that host fails, the others go on.
Checked: one report per working host, each from its own namespace (host
name and cards) and valid against the report schema; nothing left in the
hosts' temporary folder; the fleet's HTML page and table from
netrouse-summary; lab-d failed in the recap. Then ansible-lint (where
Debian ships it) on the playbook, with the real ansible.windows
collection for the Windows half, which cannot run here.

Usage: ansible_test.py NETROUSE NETROUSE_SUMMARY WORKDIR
"""
import glob
import re
import json
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from suite import Namespaces, Suite, can_make_namespaces, skip  # noqa: E402

netrouse, summary, work = (os.path.abspath(a) for a in sys.argv[1:4])
here = os.path.dirname(os.path.abspath(__file__))
root = os.path.normpath(os.path.join(here, "..", ".."))
playbook_dir = os.path.join(root, "contrib", "ansible")
suite = Suite()
check = suite.check
NAMESPACES = ("nrans-a", "nrans-b", "nrans-c")


ip_path = shutil.which("ip")
playbook = shutil.which("ansible-playbook")
if not can_make_namespaces():
    skip("needs root and network namespaces")
if not playbook:
    print("FAIL: ansible-playbook not found (make test installs Debian's ansible-core)")
    sys.exit(1)

sys.path.insert(0, os.path.join(here, "..", "schema"))
from validate import report_problems  # noqa: E402

shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
tmp = os.path.join(work, "tmp")
reports = os.path.join(work, "reports")
os.makedirs(tmp)
env = dict(os.environ, ANSIBLE_HOME=os.path.join(work, "home"), ANSIBLE_LOCAL_TEMP=os.path.join(work, "local"),
           ANSIBLE_REMOTE_TEMP=os.path.join(work, "remote"), ANSIBLE_NOCOLOR="1", ANSIBLE_RETRY_FILES_ENABLED="0",
           ANSIBLE_PYTHON_INTERPRETER=sys.executable if sys.executable.startswith("/usr/bin/") else "/usr/bin/python3",
           ANSIBLE_CONFIG=os.path.join(work, "ansible.cfg"), TMPDIR=tmp, HOME=os.path.join(work, "home"))
with open(env["ANSIBLE_CONFIG"], "w") as f:
    # The test runs as root, the user it becomes: Ansible would skip the
    # become step (and with it the host's namespace) without this.
    f.write("[privilege_escalation]\nbecome_allow_same_user = True\n")
su = os.path.join(here, "ns-su")
inventory = os.path.join(work, "hosts.ini")
with open(inventory, "w") as f:
    f.write("[lab]\n"
            f"lab-a ansible_become_exe='{su} nrans-a' netrouse_save_evidence=true\n"
            f"lab-b ansible_become_exe='{su} nrans-b'\n"
            f"lab-c ansible_become_exe='{su} nrans-c' netrouse_program={netrouse}\n"
            f"lab-d ansible_become_exe='{su} nrans-c' netrouse_program={work}/missing/netrouse\n"
            "[lab:vars]\nansible_connection=local\nansible_become_method=su\n")

with Namespaces(*NAMESPACES):
    subprocess.run([ip_path, "-n", "nrans-a", "link", "add", "lab-a0", "type", "veth", "peer", "name", "lab-b0",
                    "netns", "nrans-b"], check=True)
    for n, dev, addr in (("nrans-a", "lab-a0", "10.27.0.1/24"), ("nrans-b", "lab-b0", "10.27.0.2/24")):
        subprocess.run([ip_path, "-n", n, "addr", "add", addr, "dev", dev], check=True)
        subprocess.run([ip_path, "-n", n, "link", "set", dev, "up"], check=True)

    run = subprocess.run([playbook, "-v", "-i", inventory, os.path.join(playbook_dir, "netrouse.yml"),
                          "-e", f"netrouse_linux_binary={netrouse}", "-e", f"netrouse_summary={summary}",
                          "-e", f"netrouse_report_dir={reports}"],
                         cwd=work, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
    out = run.stdout.decode(errors="replace")
    with open(os.path.join(work, "play.log"), "w", encoding="utf-8") as f:  # for a person reading a failure
        f.write(out)

recap = out[out.find("PLAY RECAP"):]
check("ansible-playbook ends with 2, lab-d failed and the other three did not",
      run.returncode == 2 and all(f"{h} " in recap for h in ("lab-a", "lab-b", "lab-c", "lab-d"))
      and all("failed=0" in line for line in recap.splitlines() if line.startswith(("lab-a", "lab-b", "lab-c")))
      and any("failed=1" in line for line in recap.splitlines() if line.startswith("lab-d")), out[-3000:])

found = sorted(os.path.basename(p) for p in glob.glob(os.path.join(reports, "*")))
check("one report per working host, none for the failed one", found == ["lab-a.json", "lab-b.json", "lab-c.json"],
      found)
cards = {"lab-a": ["lab-a0", "lo"], "lab-b": ["lab-b0", "lo"], "lab-c": ["lo"]}
for host, names in cards.items():
    path = os.path.join(reports, host + ".json")
    try:
        with open(path, encoding="utf-8") as f:
            doc = json.load(f)
    except (OSError, ValueError) as e:
        check(f"{host}: its report reads as JSON", False, e)
        continue
    ns = "nrans-" + host[-1]
    check(f"{host}: diagnosed as root in its own namespace ({ns}: host name and cards {names})",
          doc["host"]["hostname"] == ns and sorted(i["name"] for i in doc["interfaces"]) == names,
          (doc["host"], [i["name"] for i in doc["interfaces"]]))
    problems = report_problems(doc)
    check(f"{host}: the report holds to schema/netrouse-report.schema.json", not problems, problems[:5])

# lab-a also saved its evidence: it came back beside its report, and the
# summary judges it again as lab-a's machine.
evidence = os.path.join(reports + "-evidence", "lab-a.evidence")
replay = subprocess.run([netrouse, "--replay", evidence, "--json"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
try:
    replayed = json.loads(replay.stdout)
    replayed["host"].pop("replayed_from")
    with open(os.path.join(reports, "lab-a.json"), encoding="utf-8") as f:
        same = replayed == json.load(f)
except (ValueError, KeyError, OSError) as e:
    same = e
check("lab-a: its evidence came back as lab-a.evidence in a folder of its own, and replays as its report",
      same is True,
      (same, replay.stderr.decode(errors="replace")))
check("the others saved none", glob.glob(os.path.join(reports + "-evidence", "*")) == [evidence],
      glob.glob(os.path.join(reports + "-evidence", "*")))

made = set(re.findall(r'"path": "(' + re.escape(tmp) + r'/[^"]*netrouse)"', out))
left = [p for p in os.listdir(tmp) if "netrouse" in p]
check(f"each host's private folder ({len(made)}) removed again, the failed host's too",
      len(made) == 4 and not left, (made, left))

pages = glob.glob(reports + "-*.html")
page = open(pages[0], encoding="utf-8").read() if len(pages) == 1 else ""
check("netrouse-summary wrote one page beside the report folder, one row per host",
      len(pages) == 1 and all(f">nrans-{x}<" in page for x in "abc"), pages)
check("the fleet's table is shown in the play's output",
      all(f"nrans-{x}" in out for x in "abc") and "HTML: " + (pages[0] if pages else "?") in out, out[-3000:])

# The Windows half cannot run here: every module it names must exist in
# Debian's ansible.windows collection, take the arguments given and get
# the ones it requires (ansible-lint cannot check PowerShell modules'
# arguments, and only warns about a module it cannot find).
KEYWORDS = {"name", "block", "always", "rescue", "when", "become", "become_method", "become_user", "register",
            "changed_when", "failed_when", "args", "vars", "notify", "tags", "ignore_errors", "no_log"}
FREE_FORM = {"ansible.windows.win_shell", "ansible.windows.win_command"}
docs = {}


def module_problems(task):
    problems = []
    for key in ("block", "always", "rescue"):
        for inner in task.get(key, []):
            problems += module_problems(inner)
    modules = [k for k in task if k not in KEYWORDS]
    if not modules:
        return problems
    if len(modules) != 1:
        return problems + [f"{task.get('name')}: not one module: {modules}"]
    module = modules[0]
    if module not in docs:
        doc = subprocess.run(["ansible-doc", "-t", "module", "-j", module], env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        found = json.loads(doc.stdout or b"{}").get(module) if doc.returncode == 0 else None
        docs[module] = (found or {}).get("doc")
    doc = docs[module]
    if not doc:
        return problems + [f"{task.get('name')}: no module {module}"]
    options = doc.get("options") or {}
    names = {n for name, o in options.items() for n in [name] + list(o.get("aliases") or [])}
    given = task[module] if isinstance(task[module], dict) else {}
    given = dict(given, **task.get("args", {}))
    if isinstance(task[module], str) and module in FREE_FORM:
        given["free_form"] = task[module]
    if not isinstance(task[module], dict) and module not in FREE_FORM:
        problems.append(f"{task.get('name')}: {module} takes no free-form text")
    for arg, value in given.items():
        if arg not in names:
            problems.append(f"{task.get('name')}: {module} has no option {arg}")
        elif options.get(arg, {}).get("choices") and value not in options[arg]["choices"]:
            problems.append(f"{task.get('name')}: {module} {arg}={value!r} not one of {options[arg]['choices']}")
    for name, o in options.items():
        if o.get("required") and name not in given:
            problems.append(f"{task.get('name')}: {module} needs {name}")
    return problems


import yaml  # noqa: E402

with open(os.path.join(playbook_dir, "windows.yml"), encoding="utf-8") as f:
    windows_tasks = yaml.safe_load(f)
problems = [p for t in windows_tasks for p in module_problems(t)]
check(f"the Windows tasks: {len(docs)} modules found in ansible.windows, every argument one they take",
      not problems and len(docs) >= 6 and any(m.startswith("ansible.windows.") for m in docs), problems)

lint = shutil.which("ansible-lint")
if lint:
    result = subprocess.run([lint, "--offline", "--nocolor", "-p", "netrouse.yml", "linux.yml", "windows.yml",
                             "netrouse-vars.yml"],
                            cwd=playbook_dir, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
    text = result.stdout.decode(errors="replace")
    check("ansible-lint finds nothing in contrib/ansible", result.returncode == 0, text[-3000:])
else:
    print("SKIP: ansible-lint is not installed")

suite.finish()
