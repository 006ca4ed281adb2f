"""Filters of the fleet playbook that are written once here.

fleet_reason: why a host failed, in one line, from the result of the task
that failed and the task itself: a "fail" task's message as it is, any
other task's as "<task name> failed: <message>[: <stderr>]".  ssh's
messages end in a carriage return, and a module's may span lines: the line
of the summary is made of words separated by single blanks.

fleet_sha1: the SHA-1 of a file on this machine (what Ansible's stat
module gives of the host's copy), to skip copying a package the host has.
"""

import hashlib
import re


def fleet_reason(result, task_name="", task_action=""):
    result = result or {}
    msg = str(result.get("msg") or "failed")
    stderr = str(result.get("stderr") or "").strip()
    text = msg + (": " + stderr if stderr and stderr not in msg else "")
    if task_action not in ("fail", "ansible.builtin.fail", "ansible.legacy.fail", "") and task_name:
        text = task_name[:1].lower() + task_name[1:] + " failed: " + text
    return re.sub(r"\s+", " ", text).strip()


def fleet_sha1(path):
    h = hashlib.sha1()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


class FilterModule:
    def filters(self):
        return {"fleet_reason": fleet_reason, "fleet_sha1": fleet_sha1}
