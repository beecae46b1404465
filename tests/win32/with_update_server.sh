#!/usr/bin/env bash
# Runs a command (a test under Wine) against a private reference update
# server on 127.0.0.1, then stops the server:
#
#   with_update_server.sh [--proxy] COMMAND [ARGS...]
#
# The command finds the server through the environment, which Wine hands on
# to Windows programs:
#   KESTRELIA_TEST_SERVER_PORT  the port the server listens on
#   KESTRELIA_TEST_REPLY_FILE   the version reply file, as a Windows path on
#                               Wine's Z: drive; the server re-reads it at
#                               each request, so tests write it as they go
#   KESTRELIA_TEST_INSTALLER_FILE  likewise the file that /installer/file
#                               serves, empty at first
# With --proxy the server is also named as the system's HTTP proxy
# (http_proxy), which it serves too, by the path of each request.
set -uo pipefail

proxy=false
if [[ "${1:-}" == "--proxy" ]]; then
    proxy=true
    shift
fi

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
server_script="$here/../update_server/update_server.py"
work=$(mktemp -d /tmp/kestrelia-update-server.XXXXXX)
server_pid=""

cleanup() {
    if [[ -n "$server_pid" ]]; then
        kill "$server_pid" 2>/dev/null
        wait "$server_pid" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

: >"$work/reply.json"
: >"$work/installer.bin"
# Should this script be killed outright, the server goes with it.
setpriv --pdeathsig TERM python3 "$server_script" --port-file "$work/port" \
    --reply-file "$work/reply.json" --installer-file "$work/installer.bin" \
    >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 300); do
    [[ -s "$work/port" ]] && break
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
done
if [[ ! -s "$work/port" ]]; then
    echo "with_update_server: the update server did not start" >&2
    cat "$work/server.log" >&2
    exit 1
fi
port=$(head -n1 "$work/port")

# The tests talk to 127.0.0.1 directly, whatever proxy the machine names.
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY
export KESTRELIA_TEST_SERVER_PORT="$port"
export KESTRELIA_TEST_REPLY_FILE="Z:${work//\//\\}\\reply.json"
export KESTRELIA_TEST_INSTALLER_FILE="Z:${work//\//\\}\\installer.bin"
if $proxy; then
    export http_proxy="http://127.0.0.1:$port"
fi

"$@"
status=$?
if [[ $status -ne 0 ]]; then
    echo "with_update_server: the server's log:" >&2
    cat "$work/server.log" >&2
fi
exit $status
