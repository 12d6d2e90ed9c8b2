# Sourced by the scripts that work in a lab of their own (the lab tests, the window tests, the
# benchmark). `lab_session NAME PREFIX` brings up a lab with the id PREFIX plus this shell's pid,
# which goes again on any way out, a time limit included. Sets lab, id, client, work (a temporary
# folder, removed at the end) and exports WINEPREFIX. Where namespaces cannot be made it says that
# NAME is skipped and exits 0. `lab_wine` then boots the prefix inside the client namespace: Wine
# makes its sockets, and sends ICMP, from its own server processes, which must live there too. A
# caller with a display starts it first, or Wine's desktop process would run without one.
lab=tests/lab/lab.sh

lab_cleanup() {
  wineserver -k 2>/dev/null || true
  $lab down "$id"
  rm -rf "$work"
}

lab_session() {
  if ! $lab usable; then
    echo "$1: skipped — network namespaces cannot be created here (needs root)"
    exit 0
  fi
  id=$2$$
  work=$(mktemp -d /tmp/zelklab-XXXXXX)
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEPREFIX=$work/wine
  trap lab_cleanup EXIT
  trap 'exit 1' TERM INT
  $lab up "$id"
  client=$($lab ns "$id" client)
}

lab_wine() {
  ip netns exec "$client" wineboot -i >/dev/null 2>&1 || true
}
