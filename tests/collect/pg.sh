# A PostgreSQL 15 server of the tests' own, sourced by the collector's test scripts: pg_start DIR makes
# a cluster in DIR (a fresh directory of its own, such as mktemp -d makes) as an unprivileged user
# (initdb refuses root), listening on a Unix socket in DIR and
# on no TCP port, and sets ZELK_COLLECT_PG to its URI; pg_stop and pg_restart act on it. The caller
# removes DIR.
pg_bin=/usr/lib/postgresql/15/bin
pg_uid=65534

pg_as() {  # command... as the cluster's owner
  if [ "$(id -u)" -eq 0 ]; then
    setpriv --reuid=$pg_uid --regid=$pg_uid --clear-groups "$@"
  else
    "$@"
  fi
}

pg_start() {
  pg_dir=$1
  mkdir -p "$pg_dir/data" "$pg_dir/sock"
  [ "$(id -u)" -ne 0 ] || chown -R $pg_uid:$pg_uid "$pg_dir"
  pg_as "$pg_bin/initdb" -D "$pg_dir/data" -U velqor --auth=trust -E UTF8 --locale=C.UTF-8 >"$pg_dir/initdb.log" 2>&1 ||
    { cat "$pg_dir/initdb.log" >&2; return 1; }
  cat >>"$pg_dir/data/postgresql.conf" <<CONF
listen_addresses = ''
unix_socket_directories = '$pg_dir/sock'
max_connections = 200
CONF
  pg_restart_only || return 1
  pg_as "$pg_bin/createdb" -h "$pg_dir/sock" -U velqor velqor
  export ZELK_COLLECT_PG="postgresql:///velqor?host=$pg_dir/sock&user=velqor"
}

pg_restart_only() {
  pg_as "$pg_bin/pg_ctl" -D "$pg_dir/data" -l "$pg_dir/server.log" -w -t 60 start >/dev/null ||
    { cat "$pg_dir/server.log" >&2; return 1; }
}

pg_stop() {  # fast: the server ends the sessions it has and stops
  [ -n "${pg_dir:-}" ] && [ -f "$pg_dir/data/postmaster.pid" ] && pg_as "$pg_bin/pg_ctl" -D "$pg_dir/data" -m fast -w stop >/dev/null
  return 0
}
