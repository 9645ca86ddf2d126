#!/usr/bin/env bash
# Starts or stops a private PostgreSQL server for the ODBC tests:
#   pg_server.sh start DIR   initdb into DIR (as user postgres when run as
#                            root), a superuser "q5" with password "q5pass",
#                            listening on 127.0.0.1 at a free port written to
#                            DIR/port
#   pg_server.sh stop DIR    stops it and removes DIR
# With no PostgreSQL on the machine, start writes no port and the tests
# that need the server say so and skip.
set -uo pipefail
action=$1
dir=$(realpath -m "$2")
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
case $action in
  start)
    rm -rf "$dir"
    mkdir -p "$dir"
    [ -n "$bin" ] && [ -x "$bin/initdb" ] || { echo "no PostgreSQL here"; exit 0; }
    [ "$(id -u)" -eq 0 ] && chown postgres "$dir"
    echo q5pass > "$dir/pwfile"
    [ "$(id -u)" -eq 0 ] && chown postgres "$dir/pwfile"
    as_owner "$bin/initdb" -D "$dir/data" -U q5 --pwfile="$dir/pwfile" --auth=scram-sha-256 \
      -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log"; exit 1; }
    for try in 1 2 3 4 5; do
      port=$((20000 + RANDOM % 20000))
      if as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
        -o "-h 127.0.0.1 -p $port -k $dir -c max_connections=130 -c fsync=off" start >/dev/null; then
        echo "$port" > "$dir/port"
        exit 0
      fi
    done
    cat "$dir/server.log"
    exit 1
    ;;
  stop)
    if [ -n "$bin" ] && [ -d "$dir/data" ]; then
      as_owner "$bin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1
    fi
    rm -rf "$dir"
    exit 0
    ;;
esac
echo "usage: pg_server.sh start|stop DIR" >&2
exit 2
