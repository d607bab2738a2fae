# Shared by postgres.sh and pgbench.sh (sourced, not run): the bench cluster
# with the settings docs/deploy.md recommends, and seed.py's players in it, so
# the database's own ceiling is measured on what the server benchmark uses.
# The caller sets `here` (this folder), `cluster` (tests/server/postgres_cluster.sh),
# `server_bin` and `work`, and stops the cluster on exit.

# Starts the cluster in $work/cluster.state (PG_SETTINGS adds "name=value ..."),
# sets cluster_url and writes $work/empty.export, the header and content rows
# of a fresh database for seed.py.
start_bench_cluster() {
  local settings=(shared_buffers=1GB max_wal_size=8GB checkpoint_timeout=30min track_wal_io_timing=on)
  # shellcheck disable=SC2206
  settings+=(${PG_SETTINGS:-})
  "$cluster" start "$work/cluster.state" "${settings[@]}" >/dev/null
  cluster_url=$(sed -n 1p "$work/cluster.state")
  psql -q "$cluster_url" -c "CREATE DATABASE bench_empty" >/dev/null
  "$server_bin" admin init --database "$(db_url bench_empty)" >/dev/null
  "$server_bin" admin export --database "$(db_url bench_empty)" > "$work/empty.export" 2>/dev/null
}

# db_url NAME: another database of the cluster.
db_url() { sed "s|:///postgres?|:///$1?|" <<<"$cluster_url"; }

# seed_export PLAYERS: seed.py's players in $work/seed.export.
seed_export() { python3 "$here/seed.py" "$1" "$work/empty.export" > "$work/seed.export"; }

# import_seed NAME: a new database NAME of the cluster holding $work/seed.export.
import_seed() {
  psql -q "$cluster_url" -c "CREATE DATABASE $1" >/dev/null
  "$server_bin" admin import --database "$(db_url "$1")" < "$work/seed.export" >/dev/null
  psql -q "$(db_url "$1")" -c "VACUUM ANALYZE" >/dev/null
}
