"""fleet_note: writes down, on this machine, where a fleet run stands.

The fleet's state folder (fleet-results/.fleet/<run id>/) holds what the
summary is made of, so that a summary can be written whenever the playbook
ends, also when it was interrupted (fleet/summary.py reads it):
  hosts.txt            every host the run was to measure, one a line
  hosts/<host>.json    the host's last state: {"host", "status", and as
                       known "reason", "package", "why", "folder", "jid"}
  end.json             the check and the comparison of the hosts gathered
Arguments: state (the folder), then one of
  hosts: [names]       add these hosts to hosts.txt
  status: S, host: H   (and reason, package, why, folder, jid) H's state
  end: {...}           end.json
Runs here, in Ansible's worker, without starting a module: a note costs a
file written, not a round trip.  Each file is written whole (a temporary
name, then renamed), so a reader never sees half of one.
"""

import json
import os
import tempfile
import urllib.parse

from ansible.errors import AnsibleActionFail
from ansible.plugins.action import ActionBase

FIELDS = ("reason", "package", "why", "folder", "jid")


def host_file(state, host):
    return os.path.join(state, "hosts", urllib.parse.quote(host, safe="") + ".json")


def write_whole(path, text):
    d = os.path.dirname(path)
    os.makedirs(d, exist_ok=True)
    fd, tmp = tempfile.mkstemp(dir=d, prefix=".note.")
    try:
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            f.write(text)
        os.rename(tmp, path)
    except BaseException:
        os.unlink(tmp)
        raise


class ActionModule(ActionBase):
    TRANSFERS_FILES = False

    def run(self, tmp=None, task_vars=None):
        result = super().run(tmp, task_vars)
        args = self._task.args
        state = args.get("state")
        if not state:
            raise AnsibleActionFail("fleet_note needs state")
        if "hosts" in args:
            path = os.path.join(state, "hosts.txt")
            os.makedirs(state, exist_ok=True)
            known = []
            if os.path.exists(path):
                with open(path, encoding="utf-8") as f:
                    known = f.read().splitlines()
            names = known + [h for h in args["hosts"] if h not in known]
            write_whole(path, "".join(n + "\n" for n in names))
        elif "end" in args:
            write_whole(os.path.join(state, "end.json"), json.dumps(args["end"], indent=1) + "\n")
        else:
            # What was noted before stays unless told anew (a gather keeps the
            # package the run noted); the reason belongs to the status.
            path = host_file(state, args["host"])
            old = {}
            if os.path.exists(path):
                with open(path, encoding="utf-8") as f:
                    try:
                        old = json.load(f)
                    except ValueError:
                        old = {}
            note = {"host": args["host"], "status": args["status"]}
            for k in FIELDS:
                if args.get(k) not in (None, ""):
                    note[k] = args[k]
                elif k != "reason" and old.get(k):
                    note[k] = old[k]
            write_whole(path, json.dumps(note) + "\n")
        result["changed"] = False
        return result
