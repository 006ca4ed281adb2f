#!/usr/bin/env python3
"""The summary of one fleet run, from its state folder.

    summary.py RESULTS RUN_ID [--ended TEXT] [--gather-hint TEXT]

Reads RESULTS/.fleet/RUN_ID/ (hosts.txt, hosts/<host>.json, end.json: what
the playbook noted as it went, see action_plugins/fleet_note.py) and writes

  RESULTS/summary-RUN_ID.json  {"run", "ended", "all_passed", "check",
                                "hosts": [{"host", "status", "reason",
                                "package", "why", "folder"}, ...]}
                               ("check": passed, unverified (some records
                               unverified, none failed), FAILED or none)
  RESULTS/summary-RUN_ID.txt   the same for a person, then the check and
                               the comparison of the hosts gathered

and prints the text's first part.  A host's status is one of gathered,
failed (with its reason), running (the run was started on the host and
not seen to end: it was interrupted, or the playbook stopped) or
not started.  --ended says how the playbook ended when it did not reach
its end ("interrupted by SIGINT", say).  Exit status 0 when every host was
gathered and every record passed its check, 2 otherwise.
"""

import json
import os
import sys
import tempfile
import urllib.parse


def read_json(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def write_whole(path, text):
    fd, tmp = tempfile.mkstemp(dir=os.path.dirname(path), prefix=".summary.")
    with os.fdopen(fd, "w", encoding="utf-8") as f:
        f.write(text)
    os.chmod(tmp, 0o644)
    os.rename(tmp, path)


def main(argv):
    args = list(argv)
    ended = "complete"
    hint = ""
    for opt in ("--ended", "--gather-hint"):
        if opt in args:
            i = args.index(opt)
            value = args[i + 1]
            del args[i : i + 2]
            if opt == "--ended":
                ended = value
            else:
                hint = value
    if len(args) != 2:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    results, run = args
    state = os.path.join(results, ".fleet", run)
    try:
        with open(os.path.join(state, "hosts.txt"), encoding="utf-8") as f:
            names = [n for n in f.read().splitlines() if n]
    except OSError:
        names = []
    hosts = []
    for name in names:
        note = read_json(os.path.join(state, "hosts", urllib.parse.quote(name, safe="") + ".json")) or {}
        status = note.get("status", "not started")
        entry = {
            "host": name,
            "status": status,
            "reason": note.get("reason", ""),
            "package": note.get("package", ""),
            "why": note.get("why", ""),
            "folder": note.get("folder", ""),
        }
        if status == "running":
            entry["reason"] = "the run was started on the host and not seen to end (the playbook " + (
                ended if ended != "complete" else "ended") + ")"
        elif status == "not started" and ended != "complete":
            entry["reason"] = "the playbook " + ended + " before this host was started"
        elif status == "not started":
            # A host the playbook dropped without a rescue (an error of its own).
            entry["reason"] = "no step of the run noted this host (see the playbook's output)"
        hosts.append(entry)
    end = read_json(os.path.join(state, "end.json")) or {}
    # The playbook's values come as text ("0"), or as nothing ("", "None").
    check_rc = str(end.get("check_rc", ""))
    # Status 3: some records unverified (printed figures their log can
    # neither confirm nor refute), none failed: no failure of the check.
    check = {"": "none", "None": "none", "0": "passed", "3": "unverified"}.get(check_rc, "FAILED")
    gathered = [h for h in hosts if h["status"] == "gathered"]
    all_passed = bool(hosts) and len(gathered) == len(hosts) and check in ("passed", "unverified") and ended == "complete"
    summary = {
        "run": run,
        "ended": ended,
        "all_passed": all_passed,
        "check": check,
        "hosts": hosts,
    }
    n = len(hosts)
    lines = [
        "Fleet run %s: %d host%s, %d gathered, %d failed%s"
        % (run, n, "" if n == 1 else "s", len(gathered), sum(h["status"] == "failed" for h in hosts),
           "" if ended == "complete" else "; the playbook " + ended)
    ]
    for h in hosts:
        if h["status"] == "gathered":
            why = " (%s)" % h["why"] if h["why"] else ""
            lines.append("  %s: ok: %s%s -> %s" % (h["host"], h["package"], why, h["folder"]))
        elif h["status"] == "failed":
            partial = ("; partial results in " + h["folder"]) if h["folder"] else ""
            lines.append("  %s: FAILED: %s%s" % (h["host"], h["reason"], partial))
        else:
            lines.append("  %s: %s%s" % (h["host"], h["status"].upper(), ": " + h["reason"] if h["reason"] else ""))
    if hint and any(h["status"] in ("running", "failed") for h in hosts):
        lines.append(hint)
    head = "\n".join(lines) + "\n"
    tail = "".join(
        t + ("" if t.endswith("\n") else "\n") for t in (end.get("check", ""), end.get("compare", "")) if t
    )
    write_whole(os.path.join(results, "summary-%s.json" % run), json.dumps(summary, indent=1) + "\n")
    write_whole(os.path.join(results, "summary-%s.txt" % run), head + ("\n" + tail if tail else ""))
    sys.stdout.write(head)
    return 0 if all_passed else 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
