#!/usr/bin/env bash
# Runs a command (a test under Wine) against a private PulseAudio server
# with known capture sources, then stops the server:
#
#   with_pulse_server.sh [--no-server] COMMAND [ARGS...]
#
# The server listens on its own socket, with its own HOME and
# XDG_RUNTIME_DIR, so it neither meets nor disturbs any other server on the
# machine. With --no-server nothing is started and the command is pointed at
# a socket where no server listens, which is how a machine without sound
# looks to Wine. Clients never spawn a server of their own here.
#
# A test may take a source away while it runs: it writes a module's name
# (module-remap-source) into the file that KESTRELIA_PULSE_UNLOAD_REQUEST
# names, and that module is unloaded.
#
# The command keeps its own HOME: Wine's background processes, which the
# command may start, outlive it and would write into a folder that is gone.
set -uo pipefail

no_server=false
if [[ "${1:-}" == "--no-server" ]]; then
    no_server=true
    shift
fi

work=$(mktemp -d /tmp/kestrelia-pulse.XXXXXX)
server_pid=""
watcher_pid=""

cleanup() {
    if [[ -n "$watcher_pid" ]]; then
        kill "$watcher_pid" 2>/dev/null
        wait "$watcher_pid" 2>/dev/null
    fi
    if [[ -n "$server_pid" ]]; then
        kill "$server_pid" 2>/dev/null
        wait "$server_pid" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
socket="$work/runtime/native"
printf 'autospawn = no\n' >"$work/client.conf"
export PULSE_CLIENTCONFIG="$work/client.conf" PULSE_SERVER="unix:$socket"

if ! $no_server; then
    # The sources the tests look for: two inputs that share a name, one
    # whose name is not ASCII, a 1 kHz tone at 48 kHz, and an output whose
    # name must not appear. The tone is a sine played into a null sink
    # whose monitor is remapped into an ordinary source, which a test may
    # unload; module-sine-source would be simpler, but it hands its sound
    # to Wine in bursts two seconds apart, which Wine's capture buffer
    # cannot hold.
    # The socket comes last, so that once it exists every device does.
    cat >"$work/server.pa" <<PA
load-module module-null-source source_name=usb_one description=USB
load-module module-null-source source_name=usb_two description=USB
load-module module-null-source source_name=team description="Micro de l'équipe"
load-module module-null-sink sink_name=tone_feed rate=48000 channels=1 sink_properties=device.description=Kestrelia_Test_Tone_Feed
load-module module-sine sink=tone_feed frequency=1000
load-module module-remap-source source_name=tone master=tone_feed.monitor source_properties=device.description=Kestrelia_Test_Tone
load-module module-null-sink sink_name=speakers sink_properties=device.description=Kestrelia_Test_Speakers
load-module module-native-protocol-unix socket=$socket auth-anonymous=1
PA
    # Should this script be killed outright, the server goes with it.
    HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" \
        setpriv --pdeathsig TERM pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
        --disable-shm=yes -F "$work/server.pa" >"$work/server.log" 2>&1 &
    server_pid=$!
    for _ in $(seq 300); do
        [[ -S "$socket" ]] && break
        if ! kill -0 "$server_pid" 2>/dev/null; then
            break
        fi
        sleep 0.1
    done
    if [[ ! -S "$socket" ]]; then
        echo "with_pulse_server: the PulseAudio server did not start" >&2
        cat "$work/server.log" >&2
        exit 1
    fi
    export KESTRELIA_PULSE_UNLOAD_REQUEST="$work/unload-request"
    (
        while kill -0 "$server_pid" 2>/dev/null; do
            if [[ -s "$KESTRELIA_PULSE_UNLOAD_REQUEST" ]]; then
                module=$(head -c 64 "$KESTRELIA_PULSE_UNLOAD_REQUEST" | tr -cd 'a-z-')
                rm -f "$KESTRELIA_PULSE_UNLOAD_REQUEST"
                pactl unload-module "$module" >>"$work/server.log" 2>&1
            fi
            sleep 0.1
        done
    ) &
    watcher_pid=$!
fi

"$@"
