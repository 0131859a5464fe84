#!/usr/bin/env bash
# Runs the built ztdb as an administrator (and a careless or hostile one) would: on SQLite always,
# and on PostgreSQL and MariaDB when the test servers' DBTEST_* variables are set. With
# ZT_REQUIRE_ENGINES=1 a missing server is a failure.
#   tests/cli/ztdb_test.sh path/to/ztdb [group...]
set -uo pipefail
ztdb=$(realpath "$1")
shift
groups=("$@")
[[ ${#groups[@]} -eq 0 ]] && groups=(usage url deletes compact interrupt folder create validate versions schema records copy definitions
  dataviews settings xml sqlserver servers)

work=$(mktemp -d /tmp/ztdb-test.XXXXXX)
data="$(cd "$(dirname "$0")/../data" && pwd)"
trap 'cd /; chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL [$group]: $*" >&2; failures=$((failures + 1)); }
# run CMD...: runs ztdb, keeping its exit status in $rc, stdout in $out and stderr in $err.
run() {
  "$ztdb" "$@" >"$work/out" 2>"$work/err"
  rc=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}
expect_rc() { [[ $rc -eq $1 ]] || fail "$2: exit $rc, wanted $1 (stderr: $err)"; }
expect_out() { grep -qE -- "$1" <<<"$out" || fail "$2: stdout lacks /$1/: $out"; }
expect_err() { grep -qE -- "$1" <<<"$err" || fail "$2: stderr lacks /$1/: $err"; }
# A fresh sample data store in its own folder; prints the folder.
sample() {
  local d
  d=$(mktemp -d "$work/store.XXXXXX")
  (cd "$d" && "$ztdb" create --sample >/dev/null) || fail "create --sample in $d"
  echo "$d"
}
# The number of tickets left, through the tool's own dry run.
tickets() {
  "$ztdb" "$@" delete-records tblTickets --where "nId > 0" --dry-run |
    sed -nE 's/^([0-9]+) records would be deleted.*/\1/p'
}

test_usage() {
  run
  expect_rc 2 "ztdb without a command"
  expect_err "Subcommands:" "ztdb without a command prints help"
  run --no-such-option tables
  expect_rc 2 "unknown option"
  for cmd in connstr validate version tables set-version delete-records compact create dedupe \
    remove-null-records; do
    run "$cmd" --help
    expect_rc 0 "$cmd --help"
    for opt in --store --type --location --name --user --alt-op --ask-password; do
      grep -q -- "$opt" <<<"$out" || fail "$cmd --help does not list $opt"
    done
  done
  for cmd in connstr validate version tables fields choices; do
    run "$cmd" --help
    expect_out "--json" "$cmd offers --json"
  done
  for cmd in set-version delete-records compact create dedupe remove-null-records \
    upgrade-definitions; do
    run "$cmd" --help
    expect_out "--dry-run" "$cmd offers --dry-run"
  done
  for bad in 0 3 5 -1; do
    run --alt "Password=x" --alt-op "$bad" connstr
    expect_rc 2 "--alt-op $bad"
    grep -q "Password=x" <<<"$out$err" && fail "--alt-op $bad shows the alternative password"
  done
  for t in postgresql postgres PostgreSQL 32 jet sqlite 1 mysql mariadb 16; do
    run -t "$t" -l host -n db connstr
    [[ $rc -ne 2 ]] || fail "-t $t refused: $err"
  done
  # Passwords given to the tool never come back out of it.
  ZTDB_PASSWORD=Pw-127 run -t sqlserver -l HDSRV -n HelpDesk -u sa connstr --json
  expect_rc 0 "connstr with a password"
  grep -q "Pw-127" <<<"$out$err" && fail "connstr shows the password from \$ZTDB_PASSWORD"
  run -v --alt "Provider=SQLite;Data Source=$work/alt.db;Password=Alt-pw" --alt-op 2 validate
  grep -q "Alt-pw" <<<"$out$err" && fail "validate -v shows the password of --alt"
  run -t nosuch connstr
  expect_rc 2 "-t nosuch"
  # Library errors carry their number in hex.
  run -l "$work" -n missing.db tables
  expect_rc 1 "tables on a missing file"
  expect_err "^ztdb: error 0x[0-9A-F]{8} " "error number in hex"
}

test_url() {
  run -S "sqlite://$work/sub/x.db" connstr --json
  expect_rc 0 "sqlite URL"
  [[ $(python3 -c 'import json,sys; print(json.load(sys.stdin)["file"])' <<<"$out") == "$work/sub/x.db" ]] ||
    fail "sqlite URL names the file: $out"
  run -S "mysql://tessel@db.example:3307/helpdesk" connstr
  expect_rc 0 "mysql URL"
  expect_out "Server=db\.example,3307;Database=helpdesk;User=tessel;" "mysql URL parts"
  run -S "sqlserver://sa:secret@HDSRV/HelpDesk" connstr
  expect_rc 2 "password in a URL"
  grep -q secret <<<"$out$err" && fail "the URL's password is shown"
  # A file URL is no way round: the password would end up in the folder name.
  run -S "sqlite://sa:secret@HDSRV/x.db" connstr
  expect_rc 2 "password in a file URL"
  grep -q secret <<<"$out$err" && fail "the file URL's password is shown"
  run -S "sqlite:///x.db" -n other.db connstr
  expect_rc 2 "URL together with -n"
  run -S "ftp://host/db" connstr
  expect_rc 2 "unknown URL scheme"
  run -S "32://host/db" connstr
  expect_rc 2 "a provider number as URL scheme"
  run -S "postgres://tessel@db.example:5433/helpdesk" connstr
  expect_rc 0 "postgres URL"
  expect_out "Data Source=db\.example,5433;Database=helpdesk;User ID=tessel;" "postgres URL parts"
  run -S "postgresql://tessel@db.example/helpdesk?sslmode=disable&schema=Music%20Store" connstr
  expect_rc 0 "postgres URL with parameters"
  expect_out "Database=helpdesk;.*sslmode=disable;Schema=Music Store" "URL parameters as items"
  run -S "postgresql://tessel@db.example/helpdesk?password=x" connstr
  expect_rc 2 "password as a URL parameter"
  run -S "postgresql://tessel@db.example/helpdesk?a=b;Password=x" connstr
  expect_rc 2 "a URL parameter that smuggles in another item"
}

test_deletes() {
  local d
  d=$(sample)
  cd "$d" || return
  # A name that would close the brackets and comment out the condition is not a table.
  run delete-records 'tblTickets] --' -w 'nId=5'
  expect_rc 1 "bracket-closing table name"
  expect_err "no table 'tblTickets\] --'" "bracket-closing table name is named"
  [[ $(tickets) == 20 ]] || fail "a bracket-closing name deleted tickets: $(tickets) left"
  run delete-records tblNoSuch -w 'nId=5'
  expect_rc 1 "missing table"
  for where in "" "   "; do
    run delete-records tblTickets --where "$where"
    expect_rc 2 "blank --where '$where'"
  done
  run delete-records tblTickets
  expect_rc 2 "delete-records without --where"
  run delete-records tblTickets --where "nId = 1" --all
  expect_rc 2 "--where with --all"
  [[ $(tickets) == 20 ]] || fail "a refused delete deleted tickets"
  run delete-records tblTickets --where "fClosed = -1" --dry-run
  expect_rc 0 "dry run"
  expect_out "^Would run: DELETE FROM \[tblTickets\] WHERE fClosed = -1$" "dry run statement"
  expect_out "^6 records would be deleted from tblTickets$" "dry run count"
  [[ $(tickets) == 20 ]] || fail "the dry run deleted tickets"
  run delete-records tblTickets --where "fClosed = -1"
  expect_rc 0 "delete with a condition"
  expect_out "^6 records deleted from tblTickets$" "delete reports its count"
  run delete-records tblTickets --all --dry-run
  expect_out "^Would run: DELETE FROM \[tblTickets\] $" "dry run of --all keeps the statement's blank"
  run delete-records tblTickets --all
  expect_out "^14 records deleted" "--all empties the table"
  cd "$work" || return
}

test_compact() {
  local d
  d=$(sample)
  cd "$d" || return
  chmod 600 helpdesk.db
  # Names planted where the working copy goes: the old fixed name, and the pattern's own.
  mkdir "$work/victim"
  ln -s "$work/victim/planted" temp1.mdb
  echo untouched >"$work/victim/pattern"
  ln -s "$work/victim/pattern" temp.helpdesk.db.AbC123.mdb
  echo leftover >temp.helpdesk.db.zzzzzz.mdb
  echo leftover >temp.helpdesk.db.zzzzzz.mdb-journal
  "$ztdb" delete-records tblTickets --where "nId > 10" >/dev/null
  run compact
  expect_rc 0 "compact"
  [[ -e $work/victim/planted ]] && fail "compact wrote through the planted temp1.mdb link"
  [[ $(cat "$work/victim/pattern") == untouched ]] || fail "compact wrote through a planted link"
  [[ -L temp1.mdb ]] || fail "compact removed somebody else's temp1.mdb"
  [[ -e temp.helpdesk.db.zzzzzz.mdb || -e temp.helpdesk.db.zzzzzz.mdb-journal ||
    -L temp.helpdesk.db.AbC123.mdb ]] &&
    fail "copies left by a killed run are still there"
  [[ $(stat -c %a helpdesk.db) == 600 ]] || fail "compact changed the mode to $(stat -c %a helpdesk.db)"
  local left
  left=$(find . -name 'temp.*' | wc -l)
  [[ $left -eq 0 ]] || fail "compact left $left working files"
  [[ $(tickets) == 10 ]] || fail "compact lost tickets: $(tickets)"
  run compact --dry-run
  expect_out "^Would compact " "compact --dry-run"
  # A server that cannot be reached is a failure, not "nothing to compact".
  run -t mysql --odbc-driver "MariaDB Unicode" -l 127.0.0.1,1 -n helpdesk compact
  expect_rc 1 "compact on an unreachable server"
  cd "$work" || return
}

# Stops a compaction while its working copy exists (SIGSTOP, then SIGTERM and SIGCONT): the tool
# dies of SIGTERM, the working copy goes with it and the database is whole.
test_interrupt() {
  local d
  d=$(sample)
  python3 - "$d/helpdesk.db" <<'PY' || { fail "could not grow the sample"; return; }
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("CREATE TABLE tblBig (b BLOB)")
db.executemany("INSERT INTO tblBig VALUES (randomblob(4000))", [()] * 5000)
db.commit()
PY
  python3 - "$ztdb" "$d" <<'PY'
import os, signal, subprocess, sys, time
ztdb, folder = sys.argv[1], sys.argv[2]
p = subprocess.Popen([ztdb, "compact"], cwd=folder, stdout=subprocess.DEVNULL)
seen = None
while p.poll() is None and seen is None:
    seen = next((n for n in os.listdir(folder) if n.startswith("temp.helpdesk.db.")), None)
if seen is None:
    p.wait()
    print("interrupt: the compaction ended before its working copy was seen; not tested")
    sys.exit(0)
os.kill(p.pid, signal.SIGSTOP)
if not os.path.exists(os.path.join(folder, seen)):
    os.kill(p.pid, signal.SIGCONT); p.wait()
    print("interrupt: stopped after the working copy went; not tested")
    sys.exit(0)
os.kill(p.pid, signal.SIGTERM)
os.kill(p.pid, signal.SIGCONT)
rc = p.wait()
left = [n for n in os.listdir(folder) if n.startswith("temp.")]
if rc != -signal.SIGTERM or left:
    print(f"FAIL: exit {rc}, left {left}", file=sys.stderr)
    sys.exit(1)
PY
  [[ $? -eq 0 ]] || fail "an interrupted compaction left its working copy"
  run -l "$d" validate
  expect_rc 0 "the database after an interrupted compaction"
  [[ $(tickets -l "$d") == 20 ]] || fail "an interrupted compaction lost tickets"
}

test_folder() {
  local d
  d=$(sample)
  mkdir "$work/gone"
  cd "$work/gone" || return
  rmdir "$work/gone"
  run tables
  expect_rc 1 "a deleted working folder"
  expect_err "current folder" "a deleted working folder is named as the cause"
  # An absolute -n is the file itself, wherever the tool runs.
  run -n "$d/helpdesk.db" tables --json
  expect_rc 0 "absolute -n from a deleted folder"
  cd "$work" || return
  run -n "$d/helpdesk.db" connstr --json
  expect_out "\"file\": \"$d/helpdesk.db\"" "absolute -n is not joined to the folder"
  run -l /elsewhere -n "$d/helpdesk.db" connstr
  expect_rc 2 "absolute -n with another -l"
  # ";" and braces in a folder or file name stay part of the name in the connection string.
  for place in "$work/semi;colon" "$work/{braced};x=1"; do
    mkdir -p "$place"
    run -l "$place" -n "a;b.db" create --sample
    expect_rc 0 "create --sample in $place"
    [[ -f "$place/a;b.db" ]] || fail "create --sample did not make $place/a;b.db"
    run -l "$place" -n "a;b.db" tables --json
    expect_rc 0 "tables in $place"
    grep -q '"tblTickets"' <<<"$out" || fail "tables in $place: $out"
    [[ $(tickets -l "$place" -n "a;b.db") == 20 ]] || fail "the sample in $place lacks tickets"
  done
  [[ -e "$work/semi" ]] && fail "a folder cut at its ';' was used"
}

test_create() {
  local d
  d=$(mktemp -d "$work/create.XXXXXX")
  cd "$d" || return
  run create --dry-run --sample
  expect_out "^Would create $d/helpdesk.db with the sample tables" "create --dry-run"
  [[ -e helpdesk.db ]] && fail "create --dry-run created the file"
  # The engine cannot write its journal where a folder has its name: the create fails whole.
  mkdir helpdesk.db-journal
  run create --sample
  expect_rc 1 "create where no journal can be written"
  [[ -e helpdesk.db ]] && fail "a failed create left a half-made helpdesk.db"
  [[ -d helpdesk.db-journal ]] || fail "a failed create removed a folder that was not its own"
  rmdir helpdesk.db-journal
  # The file is made, then the sample cannot reach it: what was made goes again.
  run --alt "Provider=NoSuchProvider" --alt-op 2 create --sample
  expect_rc 1 "create --sample that cannot open what it made"
  [[ -e helpdesk.db ]] && fail "a failed sample left a half-made helpdesk.db"
  run create --sample
  expect_rc 0 "create after the obstacle is gone"
  run create
  expect_rc 1 "create over an existing file"
  [[ $(tickets) == 20 ]] || fail "a refused create touched the existing file"
  cd "$work" || return
}

test_validate() {
  local d
  d=$(sample)
  run -l "$d" validate --json
  expect_rc 0 "validate a sound file"
  python3 -c 'import json,sys; d=json.load(sys.stdin); assert d["valid"] and d["integrity"]=="ok" and d["version"]=="7.6"' <<<"$out" ||
    fail "validate --json: $out"
  # Damage the first table's page; the file still opens and lists its tables.
  python3 -c 'import sys; f=open(sys.argv[1],"r+b"); f.seek(4096+8); f.write(b"\xff"*64)' "$d/helpdesk.db"
  "$ztdb" -l "$d" tables >/dev/null || fail "the damaged file no longer opens (test is too rough)"
  run -l "$d" validate
  expect_rc 1 "validate a damaged file"
  expect_err "damaged|malformed" "validate names the damage"
}

test_versions() {
  local d
  d=$(sample)
  cd "$d" || return
  run set-version 7 ""
  expect_rc 2 "empty minor"
  run set-version " " 8
  expect_rc 2 "blank major"
  run set-version "7', tMinor='x" 8
  expect_rc 2 "quote in a version part"
  run version
  expect_out "^7\.6$" "refused set-version changed the version"
  run set-version 7 8 --dry-run
  expect_out "^Would run: UPDATE \[tblTesselVersion\]SET tMajor='7', tMinor='8'$" "set-version dry run"
  run version --json
  expect_out '"version": "7.6"' "dry run changed the version"
  run set-version 7 8
  expect_rc 0 "set-version"
  expect_out "^Application version set to 7\.8 \(was 7\.6\)$" "set-version reports"
  "$ztdb" delete-records tblTesselVersion --all >/dev/null
  run set-version 7 9
  expect_rc 1 "set-version on an empty version table"
  grep -q "set to \.$" <<<"$out" && fail "set-version claims 'set to .'"
  expect_err "holds no version row" "empty version table is named"
  cd "$work" || return
}

# The schema commands on an SQLite file: every change keeps the rows, a dry run leaves the file
# as it was to the byte, and the listings read back what was changed.
test_schema() {
  local d
  d=$(sample)
  cd "$d" || return
  for cmd in columns indexes; do
    run "$cmd" --help
    expect_out "--json" "$cmd offers --json"
    expect_out "--store" "$cmd lists the store options"
  done
  for cmd in add-field rename-field alter-field set-nullable drop-field create-index drop-index drop-table; do
    run "$cmd" --help
    expect_out "--dry-run" "$cmd offers --dry-run"
    expect_out "--store" "$cmd lists the store options"
  done
  run columns tblTickets --json
  expect_rc 0 "columns"
  python3 - "$out" <<'PY' || fail "columns --json: $out"
import json, sys
cols = {c["name"]: c for c in json.loads(sys.argv[1])["columns"]}
assert cols["tTitle"]["type"] == "Text" and cols["tTitle"]["size"] == 100, cols
assert cols["nId"]["nullable"] is False and cols["tTitle"]["nullable"] is True, cols
PY
  run columns tblNoSuch
  expect_rc 1 "columns of a missing table"
  run add-field tblTickets tNote --field-type nosuch
  expect_rc 2 "unknown field type"
  run add-field tblTickets tNote --field-type text --size 30 --not-null
  expect_rc 0 "add-field"
  run add-field tblTickets tNote --field-type text --size 30
  expect_rc 1 "add-field of a field that exists"
  run create-index tblTickets ByTitle tTitle --unique
  expect_rc 0 "create-index"
  local before
  before=$(sha256sum helpdesk.db)
  run alter-field tblTickets tTitle --field-type text --size 200 --dry-run
  expect_rc 0 "alter-field --dry-run"
  expect_out "^Would run: " "alter-field --dry-run prints the statements"
  [[ $(sha256sum helpdesk.db) == "$before" ]] || fail "alter-field --dry-run changed the file"
  run alter-field tblTickets tTitle --field-type text --size 200
  expect_rc 0 "alter-field"
  run columns tblTickets --json
  grep -q '"size": 200' <<<"$out" || fail "alter-field did not widen tTitle: $out"
  run indexes tblTickets --json
  grep -q '"UN_tblTickets_ByTitle"' <<<"$out" || fail "alter-field lost the unique index: $out"
  run rename-field tblTickets tTitle tSubject
  expect_rc 0 "rename-field"
  run columns tblTickets
  expect_out "^tSubject " "rename-field"
  run set-nullable tblTickets tNote --null
  expect_rc 0 "set-nullable"
  run set-nullable tblTickets tNote
  expect_rc 2 "set-nullable without --null or --not-null"
  run drop-index tblTickets UN_tblTickets_ByTitle
  expect_rc 0 "drop-index"
  run drop-field tblTickets tNote
  expect_rc 0 "drop-field"
  [[ $(tickets) == 20 ]] || fail "schema changes lost tickets"
  run drop-table tblTickets --dry-run
  expect_out "^Would run: DROP TABLE" "drop-table --dry-run"
  run drop-table tblTickets
  expect_rc 0 "drop-table"
  run tables
  grep -q tblTickets <<<"$out" && fail "drop-table left the table"
  cd "$work" || return
}

# ztdb copy between two SQLite files: every table arrives complete, the source stays as it was,
# a dry run writes nothing, and a second copy without --append or --replace leaves no twins.
test_copy() {
  local d
  d=$(sample)
  cd "$d" || return
  run copy --help
  expect_out "--dry-run" "copy offers --dry-run"
  expect_out "--verify" "copy offers --verify"
  local before
  before=$(sha256sum helpdesk.db)
  run copy helpdesk.db copy.db --dry-run
  expect_rc 0 "copy --dry-run"
  expect_out "tblTickets: 20 rows" "copy --dry-run counts the rows"
  [[ -e copy.db ]] && fail "copy --dry-run created the target"
  run copy helpdesk.db copy.db --indexes --verify
  expect_rc 0 "copy"
  expect_out "tblTickets +20 +0 " "copy summary"
  [[ $(sha256sum helpdesk.db) == "$before" ]] || fail "copy changed the source"
  [[ $(tickets -n "$d/copy.db") == 20 ]] || fail "copy lost tickets"
  run copy "sqlite://$d/helpdesk.db" "$d/copy.db" --tables tblTickets --json
  expect_rc 0 "second copy"
  python3 - "$out" <<'PY' || fail "copy --json: $out"
import json, sys
doc = json.loads(sys.argv[1])
assert doc["copied"] is True and [t["table"] for t in doc["tables"]] == ["tblTickets"], doc
assert doc["tables"][0]["rows"] == 20, doc
PY
  [[ $(tickets -n "$d/copy.db") == 20 ]] || fail "a second copy left twins or lost rows"
  run indexes tblTickets -n "$d/copy.db" --json
  grep -qi 'primary' <<<"$out" || fail "copy --indexes lost the primary key: $out"
  run copy helpdesk.db copy.db --tables tblNoSuch
  expect_rc 1 "copy of a table that does not exist"
  run copy helpdesk.db helpdesk.db
  expect_rc 2 "copy of a file onto itself"

  # Killed with SIGKILL in the middle of a table: the target table is absent or complete, never
  # partial, and the next copy finishes the job and leaves no working table behind.
  python3 - <<'PY'
import sqlite3
db = sqlite3.connect("big.db")
db.execute("CREATE TABLE tblBig (nId LONG NOT NULL PRIMARY KEY, tText TEXT(60), dWhen DATETIME)")
db.executemany("INSERT INTO tblBig VALUES (?, ?, ?)",
               ((i, "row %d with some text to copy" % i, 45000.5 + i) for i in range(400000)))
db.commit()
PY
  local killed=0
  for delay in 0.2 0.5 1; do
    rm -f big_copy.db
    "$ztdb" copy big.db big_copy.db >/dev/null 2>&1 &
    local pid=$!
    sleep "$delay"
    kill -9 "$pid" 2>/dev/null && killed=$((killed + 1))
    wait "$pid" 2>/dev/null
    [[ -e big_copy.db ]] || continue
    python3 - <<'PY' || fail "a copy killed after $delay s left a partial table"
import sqlite3
names = [r[0] for r in sqlite3.connect("big_copy.db").execute(
    "SELECT name FROM sqlite_master WHERE type = 'table'")]
if "tblBig" in names:
    n = sqlite3.connect("big_copy.db").execute("SELECT COUNT(*) FROM tblBig").fetchone()[0]
    assert n == 400000, n
PY
  done
  [[ $killed -gt 0 ]] || echo "copy: every copy ended before it could be killed"
  run copy big.db big_copy.db --replace --verify
  expect_rc 0 "copy after a killed one"
  python3 - <<'PY' || fail "a working table was left behind"
import sqlite3
names = [r[0] for r in sqlite3.connect("big_copy.db").execute(
    "SELECT name FROM sqlite_master WHERE type = 'table'")]
assert names == ["tblBig"], names
PY

  # A store written by another SQLite program: TEXT, REAL, NUMERIC and 64-bit INTEGER keep every
  # value; rows a shorter target column refuses fail the copy, are told and listed.
  python3 - <<'PY'
import sqlite3
c = sqlite3.connect("calls.db")
c.execute("CREATE TABLE calls (id INTEGER PRIMARY KEY, notes TEXT, cost REAL, amount NUMERIC(10,2),"
          " big INTEGER, pic BLOB)")
c.executemany("INSERT INTO calls VALUES (?,?,?,?,?,?)",
              [(i, "n" * 600, 24.99, 12.34, 3000000000 + i, bytes([255, 0, i % 256])) for i in range(1, 301)])
c.commit()
s = sqlite3.connect("short.db")
s.execute("CREATE TABLE calls (id INTEGER PRIMARY KEY, notes VARCHAR(100), cost REAL,"
          " amount NUMERIC(10,2), big INTEGER, pic BLOB)")
s.commit()
PY
  run copy calls.db calls_copy.db --verify
  expect_rc 0 "copy of SQLite's own types"
  expect_out "calls +300 +0 .*verified" "every row of SQLite's own types arrives"
  python3 - <<'PY' || fail "copy of SQLite's own types changed values"
import sqlite3
a = sqlite3.connect("calls.db").execute("SELECT * FROM calls ORDER BY id").fetchall()
b = sqlite3.connect("calls_copy.db").execute("SELECT * FROM calls ORDER BY id").fetchall()
assert a == b, (a[0], b[0])
PY
  run copy calls.db short.db --rejects rejects.jsonl
  expect_rc 1 "refused rows fail the copy"
  expect_out "300 rows were refused" "refused rows are counted"
  expect_out "refused: calls: .CopyFieldValue, Field: notes" "the reason is told"
  [[ $(wc -l <rejects.jsonl) == 300 ]] || fail "--rejects lists every refused row"
  python3 -c 'import json,sys; r=json.loads(open("rejects.jsonl").readline()); assert r["table"]=="calls" and r["row"]["id"]==1 and "too long" in r["reason"], r' ||
    fail "--rejects: $(head -c 200 rejects.jsonl)"
  run copy calls.db short.db --json
  python3 -c 'import json,sys; d=json.loads(sys.argv[1]); t=d["tables"][0]; assert not d["copied"] and not t["copied"] and t["failed"]==300, d' "$out" ||
    fail "--json calls a table with refused rows copied: $out"
  run copy calls.db short.db --max-rejects 300
  expect_rc 0 "--max-rejects allows the refusals"
  run copy calls.db calls_copy.db --no-indexes
  expect_rc 0 "copy without the other indexes"
  run indexes calls -n "$PWD/calls_copy.db" --json
  grep -qi 'primary' <<<"$out" || fail "the primary key comes without --indexes: $out"
  cd "$work" || return
}

# One server engine: URL prefix, driver option, client to drop the database afterwards.
server_round() {
  local name=$1 url=$2 drop=$3
  shift 3
  local db=zt_cli_$$
  run -S "$url/$db" "$@" create --sample
  if [[ $rc -ne 0 ]]; then
    fail "$name: create --sample: $err"
    return
  fi
  run -S "$url/$db" "$@" tables --json
  grep -qi '"tblTickets"' <<<"$out" || fail "$name tables: $out"
  run -S "$url/$db" "$@" fields --table tblUser
  [[ $(grep -c tblUser <<<"$out") == 2 ]] || fail "$name fields --table: $out"
  run -S "$url/$db" "$@" choices 4
  expect_out "^4 +Urgent +1" "$name choices in their fixed order"
  run -S "$url/$db" "$@" upgrade-definitions --yes
  expect_out "1 stored condition" "$name upgrade-definitions"
  run -S "$url/$db" "$@" upgrade-definitions --yes
  expect_out "0 stored condition" "$name upgrade-definitions again"
  run -S "$url/$db" "$@" settings set 2 "x'; DELETE FROM tblSettings; --"
  expect_rc 1 "$name settings set with a quote"
  run -S "$url/$db" "$@" settings set 2 40
  run -S "$url/$db" "$@" settings list
  [[ $(grep -cE '^[0-9]+ ' <<<"$out") == 4 ]] || fail "$name settings kept every row: $out"
  expect_out "^2 +PageSize +40 " "$name settings set"
  run -S "$url/$db" "$@" delete-records 'tblTickets] --' -w 'nId=5' --yes
  expect_rc 1 "$name bracket-closing table name"
  run -S "$url/$db" "$@" delete-records 'tblTickets] #' -w 'nId=5' --yes
  expect_rc 1 "$name bracket-closing table name with #"
  [[ $(tickets -S "$url/$db" "$@") == 20 ]] || fail "$name lost tickets to a refused delete"
  # On a terminal the tool asks before it deletes; "n" keeps every row.
  local args
  args=$(printf "'%s' " "$ztdb" -S "$url/$db" "$@")
  echo n | script -qec "$args delete-records tblTickets -w 'nId > 15'" /dev/null >/dev/null 2>&1
  [[ $? -eq 1 ]] || fail "$name: a delete refused on the terminal did not fail"
  [[ $(tickets -S "$url/$db" "$@") == 20 ]] || fail "$name: a delete refused on the terminal ran"
  run -S "$url/$db" "$@" delete-records tblTickets -w 'nId > 15' --yes
  expect_out "^5 records deleted" "$name delete"
  run -S "$url/$db" "$@" set-version 7 9
  expect_rc 0 "$name set-version"
  run -S "$url/$db" "$@" version
  expect_out "^7\.9$" "$name version"
  run -S "$url/$db" "$@" compact
  expect_rc 0 "$name compact"
  run -S "$url/$db" "$@" add-field tblTickets tNote --field-type text --size 30 --not-null
  expect_rc 0 "$name add-field"
  run -S "$url/$db" "$@" alter-field tblTickets tTitle --field-type text --size 200 --yes
  expect_rc 0 "$name alter-field"
  run -S "$url/$db" "$@" columns tblTickets --json
  grep -q '"size": 200' <<<"$out" || fail "$name alter-field did not widen tTitle: $out"
  run -S "$url/$db" "$@" drop-field tblTickets tNote --yes
  expect_rc 0 "$name drop-field"
  # Both ways between the server and an SQLite file, checked column by column.
  run copy "$url/$db" "$work/from_$name.db" "$@" --indexes --verify
  expect_rc 0 "$name copy to SQLite"
  local target_args=()
  [[ $# -ge 2 ]] && target_args=(--target-odbc-driver "$2")
  ZTDB_TARGET_PASSWORD=$ZTDB_PASSWORD run copy "$work/from_$name.db" "$url/$db" \
    "${target_args[@]}" --tables tblTickets --replace --indexes --verify --yes
  expect_rc 0 "$name copy from SQLite"
  $drop "$db" >/dev/null 2>&1 || fail "$name: could not drop $db"
}

# The definition tables of the sample: the field list and its filter, a field's choices (fixed
# order, a stored condition, a name column of its own), the failures, and the upgrade: its dry
# run lists the four statements and leaves the file as it was, the run changes the old rows
# once.
test_definitions() {
  local d
  d=$(sample)
  cd "$d" || return
  run fields
  expect_rc 0 "fields"
  [[ $(grep -cE '^[0-9]+ ' <<<"$out") == 12 ]] || fail "fields lists 12 fields: $out"
  expect_out "^4 +nPriority +Priority +103 +tblTickets +tblPriority +1$" "fields row of a choice list"
  run fields --table TBLUSER --json
  [[ $(grep -c '"table": "tblUser"' <<<"$out") == 2 && $(grep -c '"id"' <<<"$out") == 2 ]] ||
    fail "fields --table filters without regard to case: $out"
  run fields --dataview 2
  [[ $(grep -cE '^[0-9]+ ' <<<"$out") -gt 0 && -z $(grep -E '^[0-9]+ ' <<<"$out" | awk '$NF != 2') ]] ||
    fail "fields --dataview 2 lists only that view's fields: $out"
  run fields --table tblNowhere
  expect_rc 0 "fields of a table without fields"
  expect_out "No field definitions for table tblNowhere" "fields of a table without fields"
  run choices 4
  expect_rc 0 "choices 4"
  expect_out "^ID +Name +Order$" "choices of a field in fixed order show the order"
  [[ $(grep -E '^[0-9]' <<<"$out" | awk '{print $2}' | tr '\n' ' ') == "Urgent High Normal Low " ]] ||
    fail "choices 4 in nChoiceID order: $out"
  run choices 6 --json
  grep -q '"statement": "SELECT \* FROM \[tblCategory\] WHERE fRetired=0  ORDER BY \[tName\]"' \
    <<<"$out" || fail "choices 6 statement: $out"
  grep -q "Fax machines" <<<"$out" && fail "choices 6 shows a retired category: $out"
  run choices 10
  expect_out "^2 +bob$" "choices from a name column of the field's own"
  grep -q carol <<<"$out" && fail "choices 10 shows an inactive user: $out"
  run choices 2
  expect_rc 1 "choices of a field without a value table"
  expect_err "has no choices" "choices of a field without a value table"
  run choices 99
  expect_rc 1 "choices of an unknown field"
  run choices abc
  expect_rc 2 "choices of a field ID that is no number"

  local before
  before=$(sha1sum helpdesk.db)
  run upgrade-definitions --dry-run
  expect_rc 0 "upgrade-definitions --dry-run"
  [[ $(grep -cE '^  [1-4]\. "' <<<"$out") == 4 ]] || fail "dry run lists four statements: $out"
  grep -qF "WHERE tAliasSourceTable='Submitter' \"" <<<"$out" ||
    fail "dry run keeps the trailing blank: $out"
  grep -qF '"SELECT [tWhere] FROM tblDtsFields WHERE [tWhere] IS NOT NULL"' <<<"$out" ||
    fail "dry run lists the SELECT: $out"
  [[ $(sha1sum helpdesk.db) == "$before" ]] || fail "upgrade-definitions --dry-run changed the file"
  run upgrade-definitions
  expect_out "1 stored condition" "upgrade-definitions changes the old condition"
  run fields --json
  grep -q '"where": "fActive=-1"' <<<"$out" || fail "upgrade wrote the condition back: $out"
  before=$(sha1sum helpdesk.db)
  run upgrade-definitions
  expect_out "0 stored condition" "a second upgrade finds nothing"
  [[ $(sha1sum helpdesk.db) == "$before" ]] || fail "a second upgrade changed the file"

  # A store without definition tables says so.
  mkdir -p "$work/bare" && cd "$work/bare" && "$ztdb" create >/dev/null
  run fields
  expect_rc 1 "fields without tblDtsFields"
  expect_err "no field definitions" "fields without tblDtsFields"
  run upgrade-definitions --dry-run
  expect_rc 1 "upgrade-definitions without tblDtsFields"
}

# dedupe and remove-null-records on SQLite: dry runs leave the file as it was, counts agree with
# what is then deleted, and bad names are refused before anything runs.
test_records() {
  local d
  d=$(sample)
  cd "$d" || return
  sqlite3 helpdesk.db "INSERT INTO tblTickets VALUES (21,'Ticket 1',0),(22,'Ticket 1',0),
    (23,'Ticket 2',-1),(24,NULL,0),(25,NULL,0)" || { fail "sqlite3 insert"; return; }
  cp helpdesk.db before.db
  run dedupe tblTickets tTitle --dry-run
  expect_rc 0 "dedupe --dry-run"
  expect_out "^Would run: DELETE FROM \[tblTickets\]" "dedupe --dry-run prints the statement"
  expect_out "^3 records would be deleted from tblTickets" "dedupe --dry-run counts"
  cmp -s helpdesk.db before.db || fail "dedupe --dry-run changed the file"
  run dedupe tblTickets tTitle
  expect_rc 0 "dedupe"
  expect_out "^3 records deleted from tblTickets" "dedupe reports the rows deleted"
  # Null titles are never duplicates; they stay for remove-null-records.
  [[ $(tickets) == 22 ]] || fail "dedupe left $(tickets) tickets, wanted 22"
  run dedupe tblTickets tTitle
  expect_out "^0 records deleted" "a second dedupe finds nothing"
  run remove-null-records tblTickets tTitle fClosed --dry-run
  expect_out "^Would run: DELETE FROM \[tblTickets\] WHERE \(\[tTitle\] IS NULL\) OR \(\[fClosed\] IS NULL\)" \
    "remove-null-records --dry-run prints the statement"
  expect_out "^2 records would be deleted" "remove-null-records --dry-run counts"
  run remove-null-records tblTickets tTitle fClosed
  expect_out "^2 records deleted from tblTickets" "remove-null-records reports the rows deleted"
  [[ $(tickets) == 20 ]] || fail "remove-null-records left $(tickets) tickets, wanted 20"
  cp helpdesk.db before.db
  run dedupe tblNope tTitle
  expect_rc 1 "dedupe of a missing table"
  run dedupe tblTickets "tTitle]; DROP TABLE tblTickets; --"
  expect_rc 2 "dedupe with a column name holding ]"
  run remove-null-records tblTickets
  expect_rc 2 "remove-null-records without columns"
  run dedupe tblTickets no_such_column
  expect_rc 1 "dedupe over a missing column"
  cmp -s helpdesk.db before.db || fail "refused commands changed the file"
  cd "$work" || return
}

# dataviews and queries on a small definitions store made with sqlite3: what the application
# loads is what the tool shows, in both output forms, and reading changes nothing.
test_dataviews() {
  local d
  d=$(mktemp -d "$work/views.XXXXXX")
  cd "$d" || return
  sqlite3 helpdesk.db <<'SQL'
CREATE TABLE tblDataView (nID LONG, nDefaultQueryID LONG, nDefaultOrder LONG, tName TEXT(50), tDescription TEXT(200));
INSERT INTO tblDataView VALUES (2, 1, 1, 'Open calls', 'Calls not yet closed');
INSERT INTO tblDataView VALUES (1, NULL, NULL, 'All calls', NULL);
INSERT INTO tblDataView VALUES (3, 2, 2, 'O''Brien''s queue', '');
CREATE TABLE tblTableTypes (nID LONG, nType LONG, nLocal LONG, tDataTable TEXT(50), tCustomTable TEXT(50), tPrefix TEXT(10));
INSERT INTO tblTableTypes VALUES (5, 3, 0, 'tblQueryRows', 'tblQueries', 'qry');
INSERT INTO tblTableTypes VALUES (6, 3, 0, NULL, NULL, NULL);
CREATE TABLE tblQueries (nID LONG, tName TEXT(50), tCaption TEXT(50));
INSERT INTO tblQueries VALUES (1, 'Open', 'Open calls');
INSERT INTO tblQueries VALUES (2, 'Mine', NULL);
CREATE TABLE tblQueryRows (nID LONG, nRow LONG, tField TEXT(50), tOperator TEXT(10), tValue TEXT(50));
INSERT INTO tblQueryRows VALUES (1, 2, 'nPriority', '>', '2');
INSERT INTO tblQueryRows VALUES (1, 1, 'nStatus', '=', 'open');
INSERT INTO tblQueryRows VALUES (2, 1, 'nOwner', '=', NULL);
SQL
  local before
  before=$(sha256sum helpdesk.db)
  run dataviews
  expect_rc 0 "dataviews"
  expect_out "^ID +NAME +QUERY +ORDER +DESCRIPTION" "dataviews headings"
  expect_out "^1 +All calls +0 +0" "dataviews reads Null as 0"
  expect_out "^2 +Open calls +1 +1 +Calls not yet closed" "dataviews row"
  run dataviews --json
  expect_rc 0 "dataviews --json"
  python3 - "$out" <<'PY' || fail "dataviews --json: $out"
import json, sys
views = json.loads(sys.argv[1])["dataviews"]
assert [v["id"] for v in views] == [1, 2, 3], views
assert views[2] == {"id": 3, "name": "O'Brien's queue", "description": "", "query_id": 2,
                    "order": 2}, views[2]
PY
  run queries 5
  expect_rc 0 "queries"
  expect_out "^1 +Open +Open calls +2" "queries names and counts"
  run queries 5 --json
  python3 - "$out" <<'PY' || fail "queries --json: $out"
import json, sys
doc = json.loads(sys.argv[1])
assert doc["structure_table"] == "tblQueryRows", doc
assert [(q["id"], q["name"], q["rows"]) for q in doc["queries"]] == [(1, "Open", 2), (2, "Mine", 1)], doc
PY
  run queries 5 1 --json
  expect_rc 0 "queries of one query"
  python3 - "$out" <<'PY' || fail "queries 5 1 --json: $out"
import json, sys
rows = json.loads(sys.argv[1])["expressions"]
assert [r["tField"] for r in rows] == ["nStatus", "nPriority"], rows
assert rows[1]["tOperator"] == ">" and "nID" not in rows[0], rows
assert rows[1]["tValue"] == "2" and rows[1]["row"] == 2, rows  # a text of digits stays text
PY
  run queries 5 2
  expect_out "^1 +nOwner += *$" "a Null value shows empty"
  run queries 6
  expect_rc 1 "a table type without a structure table"
  expect_err "names no structure table" "queries says why"
  run queries
  expect_rc 2 "queries without a table type"
  [[ $(sha256sum helpdesk.db) == "$before" ]] || fail "reading views and queries changed the file"
  sqlite3 helpdesk.db "DROP TABLE tblDataView"
  run dataviews
  expect_rc 1 "dataviews without tblDataView"
  expect_err "no table 'tblDataView'" "dataviews says which table is missing"
  cd "$work" || return
}

# ztdb settings on the sample's tblSettings: list and get, set with its dry run, a value built to
# inject SQL refused with every row kept, add leaving an existing setting alone, the failures.
test_settings() {
  local d before
  d=$(sample)
  cd "$d" || return
  run settings list
  expect_rc 0 "settings list"
  [[ $(grep -cE '^[0-9]+ ' <<<"$out") == 4 ]] || fail "settings list shows 4 settings: $out"
  expect_out "^1 +MailServer +mail\.example\.com +10 +Server for outgoing mail$" "settings list row"
  run settings list --json
  grep -q '"validation_rule": ">0"' <<<"$out" || fail "settings list --json: $out"
  run settings get 3
  [[ $out == 2 ]] || fail "settings get 3: $out"
  run settings get 99
  expect_rc 1 "settings get of a missing ID"
  expect_err "no setting 99" "settings get of a missing ID"

  before=$(sha1sum helpdesk.db)
  run settings set 2 50 --dry-run
  expect_out "^Would run: UPDATE \[tblSettings\] SET \[tValue\] ='50' WHERE \[nID\] =2$" \
    "settings set --dry-run prints the statement"
  run settings set 2 "x'; DELETE FROM tblSettings; --"
  expect_rc 1 "settings set of a value with a quote"
  expect_err "setting 2" "the refusal names the setting"
  run settings set 2 "x' WHERE 1=1 --"
  expect_rc 1 "settings set of a value rewriting every row"
  run settings set 2 "x' WHERE 1=1 --" --dry-run
  expect_rc 1 "a dry run refuses what the real run refuses"
  run settings set 99 5
  expect_rc 1 "settings set of a missing ID"
  [[ $(sha1sum helpdesk.db) == "$before" ]] || fail "refused settings set changed the file"
  run settings set 2 50
  expect_rc 0 "settings set"
  run settings get 2
  [[ $out == 50 ]] || fail "settings get after set: $out"

  run settings add 5 Colour blue --description "Screen colour"
  expect_out "Setting 5 \(Colour\) added" "settings add"
  run settings add 5 Colour red
  expect_out "exists; it is left as it is" "settings add of an existing ID"
  run settings get 5
  [[ $out == blue ]] || fail "settings add kept the first value: $out"
  [[ $(sqlite3 helpdesk.db "SELECT tValidationRule IS NULL AND nCustomAction IS NULL FROM tblSettings WHERE nID=5") == 1 ]] ||
    fail "settings add without rule and action leaves Null"
  run settings
  expect_rc 2 "settings without a verb"
  run settings add 6 A b --json
  expect_rc 2 "settings add --json"
  run settings get abc
  expect_rc 2 "settings get of an ID that is no number"

  mkdir -p "$work/nosettings" && cd "$work/nosettings" && "$ztdb" create >/dev/null
  run settings list
  expect_rc 1 "settings without tblSettings"
  expect_err "no table tblSettings" "settings says which table is missing"
  cd "$work" || return
}

test_xml() {
  local d rows
  d=$(sample)
  cd "$d" || return
  sqlite3 helpdesk.db "INSERT INTO tblTickets VALUES (31,'Grüße <&> ''q''',-1),(32,'',0),(33,NULL,0)" ||
    { fail "sqlite3 insert"; return; }
  rows=$(sqlite3 helpdesk.db "SELECT COUNT(*) FROM tblTickets")
  run export tblTickets --xml tickets.xml
  expect_rc 0 "export"
  expect_out "^$rows records exported from tblTickets to tickets.xml" "export reports the rows"
  grep -q "xmlns:z='#RowsetSchema'" tickets.xml || fail "export wrote no rowset document"
  grep -q "tTitle='Grüße &lt;&amp;&gt; &apos;q&apos;'" tickets.xml || fail "export escaped badly"
  run import tickets.xml --into tblCopy
  expect_rc 0 "import into a new table"
  expect_out "^$rows records imported from tickets.xml into tblCopy \(new table\)" "import reports"
  [[ $(sqlite3 helpdesk.db "SELECT nId, quote(tTitle), fClosed FROM tblTickets ORDER BY nId") == \
    $(sqlite3 helpdesk.db "SELECT nId, quote(tTitle), fClosed FROM tblCopy ORDER BY nId") ]] ||
    fail "the imported table differs from the exported one"
  # Saving over a file keeps the old one.
  run export tblCopy --xml tickets.xml
  [[ -f tickets.xml.bak ]] || fail "export over a file kept no .bak"
  # A broken file changes nothing: no rows into an existing table, no new table.
  head -c "$(($(wc -c <tickets.xml) - 30))" tickets.xml >broken.xml
  run import broken.xml --into tblCopy
  expect_rc 1 "import of a truncated file"
  expect_err "broken.xml, line [0-9]+" "import names the file and line"
  [[ $(sqlite3 helpdesk.db "SELECT COUNT(*) FROM tblCopy") == "$rows" ]] ||
    fail "a broken import changed tblCopy"
  sed "s/nId='31'/nId='x31'/" tickets.xml >badvalue.xml
  run import badvalue.xml --into tblNew
  expect_rc 1 "import of a value that is not a number"
  expect_err "nId does not read as int" "import says which value is wrong"
  [[ -z $(sqlite3 helpdesk.db "SELECT name FROM sqlite_master WHERE name='tblNew'") ]] ||
    fail "a broken import left a new table"
  # A row the table refuses (a key taken twice) takes the whole load back.
  sqlite3 helpdesk.db "CREATE TABLE tblKeyed (nId INTEGER PRIMARY KEY, tTitle TEXT(50), fClosed BIT)"
  run import tickets.xml --into tblKeyed
  expect_rc 0 "import into an existing table"
  run import tickets.xml --into tblKeyed
  expect_rc 1 "import of keys already there"
  [[ $(sqlite3 helpdesk.db "SELECT COUNT(*) FROM tblKeyed") == "$rows" ]] ||
    fail "a refused import kept rows"
  run export tblTickets --xml enc.xml --encode 1
  expect_rc 0 "export --encode 1"
  grep -q "tTitle='VGlja2V0IDE='" enc.xml || fail "--encode 1 did not write Base64 titles"
  grep -q "nId='31'" enc.xml || fail "--encode 1 touched a number"
  run export tblTickets --xml enc6.xml --encode 6
  run import enc6.xml --into tblDecoded --decode 6
  expect_rc 0 "import --decode 6"
  [[ $(sqlite3 helpdesk.db "SELECT nId, quote(tTitle), fClosed FROM tblTickets ORDER BY nId") == \
    $(sqlite3 helpdesk.db "SELECT nId, quote(tTitle), fClosed FROM tblDecoded ORDER BY nId") ]] ||
    fail "export --encode 6 then import --decode 6 changed the rows"
  run export tblTickets --xml enc.xml --encode 2
  expect_rc 2 "--encode 2"
  run export tblNope --xml nope.xml
  expect_rc 1 "export of a missing table"
  [[ -e nope.xml ]] && fail "export of a missing table wrote a file"
  run import nope.xml --into tblCopy
  expect_rc 1 "import of a missing file"
  # On the servers a new table's mixed-case name and columns are folded by the engine, and the
  # load still finds them.
  local url t
  for url in ${DBTEST_PG_PORT:+"postgresql://$DBTEST_PG_USER@$DBTEST_PG_HOST:$DBTEST_PG_PORT/$DBTEST_PG_DB|$DBTEST_PG_PASSWORD"} \
    ${DBTEST_MY_PORT:+"mysql://$DBTEST_MY_USER@$DBTEST_MY_HOST:$DBTEST_MY_PORT/$DBTEST_MY_DB|$DBTEST_MY_PASSWORD"}; do
    t="zt_Xml_$$"
    export ZTDB_PASSWORD=${url#*|}
    run --store "${url%%|*}" import tickets.xml --into "$t"
    expect_rc 0 "import into a new table on ${url%%:*}"
    run --store "${url%%|*}" export "$t" --xml back.xml
    expect_out "^$rows records exported" "export of the imported table on ${url%%:*}"
    run --store "${url%%|*}" drop-table "$t" --yes
  done
  unset ZTDB_PASSWORD # the groups share one shell
}

test_sqlserver() {
  # No SQL Server runs here: the statements are checked with --dry-run, the failures against
  # closed loopback ports, discovery against a small browser responder.
  run sqlserver -s db1 --dry-run init
  expect_rc 0 "sqlserver init --dry-run"
  expect_out "^SELECT @@version$" "init asks the version first"
  expect_out "^sp_addlogin \\[tesselapplication\\],\\[\\*{8}\\]$" "init adds the application login, password hidden"
  expect_out "^sp_addsrvrolemember \\[tesselapplication\\], 'sysadmin'$" "init gives the login its rights"
  expect_out "^xp_loginconfig 'login mode'$" "init checks the security mode"
  [[ $(grep -c . <<<"$out") -eq 5 ]] || fail "init sends five statements: $out"
  run sqlserver -s db1 --dry-run create-db Help --file 'D:\Data\Help.mdf'
  [[ $out == "CREATE DATABASE [Help] ON (NAME =[Help_dat] ,FILENAME ='D:\Data\Help.mdf' )" ]] ||
    fail "create-db without sizes: $out"
  run sqlserver -s db1 --dry-run create-db Help --file 'D:\H.mdf' --size 10 --maxsize 50 --growth 15
  expect_out ",SIZE =10 ,MAXSIZE = 50 ,FILEGROWTH = 15%\\)$" "create-db with sizes"
  run sqlserver -s db1 --dry-run roster Help
  expect_out "spid<>@@spid AND rtrim\\(hostname\\)<>''$" "roster leaves out its own connection"
  run sqlserver -s db1 --dry-run add-login helpdesk
  expect_out "^sp_password NULL,\\[\\*{8}\\],\\[helpdesk\\]$" "add-login hides the password"
  # Passwords never come from the command line; a server is needed.
  run sqlserver -s db1 add-login helpdesk --password x
  expect_rc 2 "a password option does not exist"
  run sqlserver check
  expect_rc 2 "check without a server"
  run sqlserver -s 127.0.0.1,1 check </dev/null
  expect_rc 1 "no password and no terminal"
  expect_err "no password" "says why"
  ZTDB_PASSWORD=Cli-Secr3t run sqlserver -s 127.0.0.1,1 --timeout 3 --yes drop-db Help
  expect_rc 1 "drop-db on a closed port"
  expect_err "Unable to connect" "the driver's reason"
  expect_err "Data Source=127.0.0.1,1;.*Pwd=\\*" "the masked connection text"
  grep -q "Cli-Secr3t" <<<"$out$err" && fail "the password was shown"
  # Discovery: a responder on a free loopback port answers with two instances.
  local port_file="$work/browser.port"
  python3 - "$port_file" <<'PY' &
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 0))
open(sys.argv[1], "w").write(str(s.getsockname()[1]))
s.settimeout(20)
data = (b"ServerName;DB1;InstanceName;MSSQLSERVER;IsClustered;No;Version;16.0.1000.6;tcp;1433;;"
        b"ServerName;DB1;InstanceName;HELPDESK;IsClustered;No;Version;15.0.2000.5;tcp;50123;;")
req, peer = s.recvfrom(16)
if req == b"\x03":
    s.sendto(b"\x05" + len(data).to_bytes(2, "little") + data, peer)
PY
  local responder=$!
  for _ in $(seq 50); do [[ -s $port_file ]] && break; sleep 0.1; done
  run sqlserver list-servers --target "127.0.0.1:$(cat "$port_file")" --wait 500 --json
  expect_rc 0 "list-servers"
  expect_out '"name": "DB1\\\\HELPDESK"' "the named instance is listed"
  expect_out '"tcp_port": "1433"' "the default instance is listed"
  wait "$responder"
  run sqlserver list-servers --target "127.0.0.1:$(cat "$port_file")" --wait 200
  expect_rc 0 "list-servers without an answer"
  expect_out "No SQL Server answered" "an empty list is said"
}

test_servers() {
  local ran=0
  if [[ -n ${DBTEST_MY_PORT:-} ]]; then
    export ZTDB_PASSWORD=$DBTEST_MY_PASSWORD
    my_drop() {
      mariadb -h "$DBTEST_MY_HOST" -P "$DBTEST_MY_PORT" -u "$DBTEST_MY_USER" \
        -p"$DBTEST_MY_PASSWORD" -e "DROP DATABASE $1"
    }
    server_round MariaDB "mysql://$DBTEST_MY_USER@$DBTEST_MY_HOST:$DBTEST_MY_PORT" my_drop \
      --odbc-driver "MariaDB Unicode"
    ran=$((ran + 1))
  fi
  if [[ -n ${DBTEST_PG_PORT:-} ]]; then
    export ZTDB_PASSWORD=$DBTEST_PG_PASSWORD
    pg_drop() {
      PGPASSWORD=$DBTEST_PG_PASSWORD psql -q -h "$DBTEST_PG_HOST" -p "$DBTEST_PG_PORT" \
        -U "$DBTEST_PG_USER" -d "$DBTEST_PG_DB" -c "DROP DATABASE $1"
    }
    server_round PostgreSQL "postgresql://$DBTEST_PG_USER@$DBTEST_PG_HOST:$DBTEST_PG_PORT" pg_drop
    # A copy into a schema of the URL's choosing keeps the names as written.
    local pg="postgresql://$DBTEST_PG_USER@$DBTEST_PG_HOST:$DBTEST_PG_PORT/$DBTEST_PG_DB" schema="zt_Cli_$$"
    PGPASSWORD=$DBTEST_PG_PASSWORD psql -q -h "$DBTEST_PG_HOST" -p "$DBTEST_PG_PORT" \
      -U "$DBTEST_PG_USER" -d "$DBTEST_PG_DB" -c "CREATE SCHEMA \"$schema\""
    ZTDB_TARGET_PASSWORD=$DBTEST_PG_PASSWORD run copy "$data/chinook.sqlite" "$pg" \
      --target-schema "$schema" --tables Artist Album --verify
    expect_rc 0 "copy into a schema"
    run --store "$pg?schema=$schema" tables
    expect_out "^  Album$" "the table is made in the schema as written"
    ZTDB_TARGET_PASSWORD=$DBTEST_PG_PASSWORD run copy "$data/chinook.sqlite" "$pg?schema=zt_none_$$" \
      --tables Artist
    expect_rc 1 "copy into a schema that does not exist"
    expect_err "The schema 'zt_none_$$' does not exist" "says which schema"
    PGPASSWORD=$DBTEST_PG_PASSWORD psql -q -h "$DBTEST_PG_HOST" -p "$DBTEST_PG_PORT" \
      -U "$DBTEST_PG_USER" -d "$DBTEST_PG_DB" -c "DROP SCHEMA \"$schema\" CASCADE" 2>/dev/null
    ran=$((ran + 1))
  fi
  if [[ $ran -lt 2 ]]; then
    if [[ ${ZT_REQUIRE_ENGINES:-0} == 1 ]]; then
      fail "PostgreSQL and MariaDB are required (DBTEST_PG_PORT, DBTEST_MY_PORT)"
    else
      echo "servers: only $ran of 2 server engines set up; the others are not tested"
    fi
  fi
}

for group in "${groups[@]}"; do
  cd "$work" || exit 1
  before=$failures
  "test_$group"
  [[ $failures -eq $before ]] && echo "ok $group"
done
[[ $failures -eq 0 ]] || { echo "$failures failures" >&2; exit 1; }
