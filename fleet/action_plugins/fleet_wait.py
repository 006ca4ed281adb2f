"""fleet_wait: waits for a host's async run, and gives up on a lost host.

Ansible's own poll (a task's poll: N) retries a poll that fails without a
word until the async window is over, so one host that went away holds the
whole fleet for its time bound.  This action polls the job (the
async_status module, as Ansible's poll does) every `poll` seconds and
  - shows each failed poll as it happens, with the time since the last
    poll that was answered;
  - fails the host as lost once no poll was answered for `lost_after`
    seconds (the run goes on on the host, which ends it by its bound);
  - fails the host when no end was seen within `bound` seconds plus a
    minute (the host's own bound should have ended the run by then).
Arguments: jid, poll, lost_after, bound (seconds; fractions allowed).
Returns the job's result (finished, rc, stdout, stderr) or failed=true with
msg and lost=true or overdue=true; the task should not stop the host
(failed_when: false) so that the playbook can name the reason.
"""

import time

from ansible.errors import AnsibleActionFail, AnsibleConnectionFailure
from ansible.plugins.action import ActionBase
from ansible.utils.display import Display

display = Display()


class ActionModule(ActionBase):
    TRANSFERS_FILES = False
    _VALID_ARGS = frozenset(("jid", "poll", "lost_after", "bound"))

    def poll_once(self, jid, task_vars):
        """The job's state, or None with the reason when the host did not answer."""
        try:
            if self.async_dir is None:
                d = self.get_shell_option("async_dir", default="~/.ansible_async")
                self.async_dir = self._remote_expand_user(d)
            r = self._execute_module(
                module_name="ansible.legacy.async_status",
                module_args={"jid": jid, "_async_dir": self.async_dir},
                task_vars=task_vars,
            )
        except AnsibleConnectionFailure as e:
            return None, str(e)
        if r.get("unreachable"):
            return None, str(r.get("msg", "unreachable"))
        if not r.get("_ansible_parsed", True) or (r.get("failed") and "finished" not in r):
            # An answer that is not the job's state (a half-written job
            # file, a module that could not start) counts as no answer.
            return None, str(r.get("msg", "no state of the job"))
        return r, ""

    def run(self, tmp=None, task_vars=None):
        result = super().run(tmp, task_vars)
        args = self._task.args
        try:
            jid = str(args["jid"])
            poll = float(args.get("poll", 60))
            lost_after = float(args["lost_after"])
            bound = float(args["bound"])
        except (KeyError, ValueError) as e:
            raise AnsibleActionFail("fleet_wait: bad arguments: %s" % e)
        host = task_vars.get("inventory_hostname", "?")
        self.async_dir = None
        start = last_ok = time.monotonic()
        failed_polls = 0
        while True:
            time.sleep(poll)
            r, why = self.poll_once(jid, task_vars)
            now = time.monotonic()
            if r is not None:
                if failed_polls:
                    display.display("%s: answered again after %d failed polls" % (host, failed_polls))
                failed_polls = 0
                last_ok = now
                if int(r.get("finished", 0)) == 1:
                    result.update(r)
                    result["failed"] = False
                    result["changed"] = True
                    return result
            else:
                failed_polls += 1
                display.warning(
                    "%s: poll %d failed, %.0f s without an answer (lost after %g s): %s"
                    % (host, failed_polls, now - last_ok, lost_after, " ".join(why.split()))
                )
                try:
                    self._connection.reset()
                except Exception:  # noqa: BLE001  (a connection that cannot reset is polled again)
                    pass
                if now - last_ok >= lost_after:
                    result.update(failed=True, lost=True, finished=0,
                                  msg="lost mid-run: no answer for %g s (%s)" % (lost_after, " ".join(why.split())))
                    return result
            if now - start >= bound + 60:
                result.update(failed=True, overdue=True, finished=0,
                              msg="no end of the run seen within %g s" % (bound + 60))
                return result
