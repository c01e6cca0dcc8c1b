#!/usr/bin/env bash
# make test-install: the `system` test, which installs the Debian package on
# this machine, plays it and removes it again. Whatever becomes of the test
# (a failure, a kill, a timeout), a package that was not there before does
# not stay: it is purged at the end, waiting for apt's lock if need be.
#
# Usage: test_install.sh BUILD_DIR [ctest arguments...]
# Exits with the tests' status.
set -uo pipefail
build=${1:?usage: test_install.sh BUILD_DIR [ctest arguments...]}
shift

known() { dpkg-query -W quorl >/dev/null 2>&1; }
known_before=0
if known; then known_before=1; fi

purge_if_ours() {
  [ "$known_before" -eq 0 ] && known || return 0
  echo "test-install: removing the quorl package that the test left" >&2
  local as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo -n)
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q -y -o DPkg::Lock::Timeout=600 purge quorl >&2
}
trap purge_if_ours EXIT

QUORL_TEST_INSTALL=1 bash "$(dirname "$0")/run_tests.sh" "$build" -L '^system$' "$@"
