#!/usr/bin/env bash
# Runs the piece that tracks a learner through the tracking provider, then
# reads the provider's database with the sqlite3 program: one login of
# alice, her score 80 and one interaction row.
set -euo pipefail
tests=$1 sqlite=$2
db=${TMPDIR:-/tmp}/q5-cmi-e2e/win/Q5Track.db
# A database left by an earlier run must not stand in for this one's.
rm -rf "${TMPDIR:-/tmp}/q5-cmi-e2e"
out=$("$tests" --gtest_also_run_disabled_tests \
  --gtest_filter=TrackingTest.DISABLED_APieceLeavesItsRecordsInTheDatabase 2>&1) || { echo "$out"; exit 1; }
grep -q '^\[  PASSED  \] 1 test' <<<"$out" || { echo "$out"; echo "the piece's test did not run"; exit 1; }
[ -f "$db" ] || { echo "no database at $db"; exit 1; }
check() {
  local got
  got=$("$sqlite" "$db" "$1")
  [ "$got" = "$2" ] || { echo "$1: got '$got', wanted '$2'"; exit 1; }
}
check "SELECT group_concat(user_id) FROM logins;" "alice"
check "SELECT value FROM learner WHERE user_id = 'alice' AND key = 'score';" "80"
check "SELECT count(*) || ':' || interaction || ':' || weight FROM interactions;" "1:q1:3"
rm -rf "${TMPDIR:-/tmp}/q5-cmi-e2e"
echo "database holds the login, the score and one interaction"
