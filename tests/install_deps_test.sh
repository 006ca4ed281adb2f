#!/bin/sh
# tools/install_deps.sh with stand-ins for id, dpkg-query, sudo, apt-get and
# env on a PATH of their own: which packages it finds missing, whom it asks to
# install them (apt-get as root, through sudo, or nobody: the printed line),
# and that nothing is installed when nothing is missing; that it prints one
# line per phase and keeps apt's output in its log, shown only when a
# phase fails.  Nothing real is installed; the stand-ins only write down
# how they were called.
#   install_deps_test.sh tools/install_deps.sh
set -u
script=$1
# shellcheck source=counted_cases.sh
. "$(dirname "$0")/counted_cases.sh"

stubs=$tmp/bin
mkdir "$stubs"
# The stand-ins run on that PATH alone: they name their own tools in full.
cat=$(command -v cat) grep=$(command -v grep)
# The installed packages are the lines of $tmp/installed; the user is $tmp/uid.
cat > "$stubs/dpkg-query" << EOF
#!/bin/sh
for last; do :; done
"$grep" -qx "\$last" "$tmp/installed" && printf 'install ok installed' && exit 0
# Removed with its configuration kept, or known and never installed.
[ "\$last" = make ] && printf 'deinstall ok config-files' && exit 0
printf 'unknown ok not-installed'
EOF
cat > "$stubs/id" << EOF
#!/bin/sh
"$cat" "$tmp/uid"
EOF
# apt-get talks as much as the real one does (on both streams).
cat > "$stubs/apt-get" << EOF
#!/bin/sh
echo "apt-get \$* (DEBIAN_FRONTEND=\${DEBIAN_FRONTEND-})" >> "$tmp/calls"
echo "Selecting previously unselected package \$*."
echo "invoke-rc.d: WARNING: No init system and policy-rc.d missing! Defaulting to block." >&2
exit \$("$cat" "$tmp/apt_status")
EOF
cat > "$stubs/sudo" << EOF
#!/bin/sh
echo "sudo" >> "$tmp/calls"
exec "\$@"
EOF
cat > "$stubs/env" << 'EOF'
#!/bin/sh
while [ $# -gt 0 ]; do
  case $1 in *=*) export "${1?}"; shift ;; *) break ;; esac
done
exec "$@"
EOF
chmod +x "$stubs"/*
# The few tools it needs beyond the stand-ins.
for tool in date mkdir cat mktemp; do ln -s "$(command -v $tool)" "$stubs/$tool"; done

run() { # [--no-sudo] script arguments: output in $tmp/out, status in $st
  dir=$stubs
  if [ "${1-}" = "--no-sudo" ]; then
    shift
    dir=$tmp/nosudo
    rm -rf "$dir"
    mkdir "$dir"
    for f in "$stubs"/*; do [ "${f##*/}" = sudo ] || ln -s "$f" "$dir/"; done
  fi
  : > "$tmp/calls"
  rm -f "$tmp/log"
  INSTALL_DEPS_LOG=$tmp/log PATH=$dir /bin/sh "$script" "$@" > "$tmp/out" 2>&1
  st=$?
}

expect_status() { [ "$st" -eq "$1" ] || fail "$2: status $st, expected $1; output: $(cat "$tmp/out")"; }
expect_calls() { # the stand-ins' calls, exactly
  [ "$(cat "$tmp/calls")" = "$1" ] || fail "$2: calls were '$(cat "$tmp/calls")', expected '$1'"
}

# The sets: each holds the one before it, and ci what CI needs beyond.
run run --list
run_list=$(cat "$tmp/out")
run test --list
test_list=$(cat "$tmp/out")
run ci --list
ci_list=$(cat "$tmp/out")
for p in $run_list; do
  echo "$test_list" | grep -qx "$p" || fail "test set lacks $p of the run set"
done
for p in $test_list; do
  echo "$ci_list" | grep -qx "$p" || fail "ci set lacks $p of the test set"
done
for p in make g++ cmake git googletest libgtest-dev libcli11-dev nlohmann-json3-dev python3-matplotlib; do
  echo "$run_list" | grep -qx "$p" || fail "run set lacks $p"
done
for p in qemu-user g++-aarch64-linux-gnu python3-pytest mypy busybox ansible-core ansible-lint openssh-server iproute2; do
  echo "$test_list" | grep -qx "$p" || fail "test set lacks $p"
done
for p in clang libomp-dev clang-format; do
  echo "$ci_list" | grep -qx "$p" || fail "ci set lacks $p"
done

# Everything installed: nothing to do, no apt-get.
printf '%s\n' "$ci_list" > "$tmp/installed"
echo 1000 > "$tmp/uid"
echo 0 > "$tmp/apt_status"
run ci
expect_status 0 "all installed"
expect_calls "" "all installed"
[ ! -s "$tmp/out" ] || fail "all installed: said $(cat "$tmp/out")"

# Two missing, as root: apt-get itself, the two alone, without questions.
grep -vx -e make -e libcli11-dev "$tmp/installed" > "$tmp/x" && mv "$tmp/x" "$tmp/installed"
echo 0 > "$tmp/uid"
run run
expect_status 0 "root"
expect_calls "apt-get update -q (DEBIAN_FRONTEND=noninteractive)
apt-get install -y -q -o Dpkg::Use-Pty=0 --no-install-recommends make libcli11-dev (DEBIAN_FRONTEND=noninteractive)" "root"
# One line per phase, apt's words in the log alone.
phases=$(sed 's/done in [0-9]* s$/done in N s/' "$tmp/out")
[ "$phases" = "Updating the package lists (apt's output in $tmp/log) ... done in N s
Installing 2 Debian packages: make libcli11-dev ... done in N s" ] || fail "root: not one line per phase: $(cat "$tmp/out")"
grep -q "^Selecting previously unselected package install .* make libcli11-dev" "$tmp/log" &&
  grep -q "^invoke-rc.d: WARNING" "$tmp/log" || fail "root: apt's output not in the log: $(cat "$tmp/log")"

# One missing: one package.
printf '%s\n' make libcli11-dev >> "$tmp/installed"
grep -vx git "$tmp/installed" > "$tmp/x" && mv "$tmp/x" "$tmp/installed"
run run
expect_status 0 "one missing"
grep -qx "Installing 1 Debian package: git ... done in [0-9]* s" "$tmp/out" || fail "one missing: $(cat "$tmp/out")"
echo git >> "$tmp/installed"
grep -vx -e make -e libcli11-dev "$tmp/installed" > "$tmp/x" && mv "$tmp/x" "$tmp/installed"

# Not root, sudo there: through sudo.
echo 1000 > "$tmp/uid"
run run
expect_status 0 "sudo"
expect_calls "sudo
apt-get update -q (DEBIAN_FRONTEND=noninteractive)
sudo
apt-get install -y -q -o Dpkg::Use-Pty=0 --no-install-recommends make libcli11-dev (DEBIAN_FRONTEND=noninteractive)" "sudo"

# Neither: the one install line, status 1, nothing run.
run --no-sudo run
expect_status 1 "no sudo"
expect_calls "" "no sudo"
grep -qx "  apt-get update && apt-get install -y --no-install-recommends make libcli11-dev" "$tmp/out" ||
  fail "no sudo: no install line in: $(cat "$tmp/out")"

# apt-get failing: status 1 and the line to try by hand.
echo 0 > "$tmp/uid"
echo 100 > "$tmp/apt_status"
run run
expect_status 1 "apt-get failed"
grep -q "Installing failed (status 100): apt's output is above" "$tmp/out" || fail "apt-get failed: not said: $(cat "$tmp/out")"
# The phase that failed says so, and apt's output is shown.
grep -qx "Updating the package lists (apt's output in $tmp/log) ... failed" "$tmp/out" &&
  grep -q "^invoke-rc.d: WARNING" "$tmp/out" || fail "apt-get failed: its output not shown: $(cat "$tmp/out")"
grep -q '^Installing 2' "$tmp/out" && fail "apt-get failed: the install ran after the update failed"

# No set named: all of them, as CI needs.
echo 1000 > "$tmp/uid"
echo 0 > "$tmp/apt_status"
grep -vx clang-format "$tmp/installed" > "$tmp/x" && mv "$tmp/x" "$tmp/installed"
run --list
[ "$(cat "$tmp/out")" = "$ci_list" ] || fail "no set named: not the ci set"
run
expect_status 0 "no set named"
grep -q "^Installing 3 Debian packages: make libcli11-dev clang-format ... done in [0-9]* s$" "$tmp/out" ||
  fail "no set named: not every missing package: $(cat "$tmp/out")"

# A wrong argument: usage, status 2.
run everything
expect_status 2 "wrong argument"

finish install_deps
