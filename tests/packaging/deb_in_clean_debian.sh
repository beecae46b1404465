#!/usr/bin/env bash
# Installs the Debian package into a fresh Debian 12 (minbase) with
# `apt-get install ./kestrelia_*.deb`, records two seconds with
# kestrelia-record on an Xvfb display there, checks the file with ffprobe,
# then removes the package with `apt-get remove`:
#
#   deb_in_clean_debian.sh PACKAGE.deb
#
# Only what the package declares is installed before its programs are
# checked for missing libraries; Xvfb comes after that, so that what it
# pulls in cannot stand in for a dependency the package forgot.
#
# The minbase tree is made once with debootstrap, from the mirror the host's
# apt uses, into /var/cache/kestrelia/bookworm-minbase (built beside it and
# moved in when whole, so a missing or broken cache is simply made again);
# each run lays a throw-away overlay on it, and the packages apt downloads are
# kept in /var/cache/kestrelia/bookworm-archives for the next run. Everything
# is mounted in a mount namespace of this script's own, which goes away with
# it. Needs root; exits 77 (skipped) without it or without debootstrap.
set -euo pipefail

if [[ "${1:-}" == "--inside" ]]; then
    inside=true
    shift
else
    inside=false
fi
deb=$(realpath "$1")
cache=${KESTRELIA_CHROOT_CACHE:-/var/cache/kestrelia}
base="$cache/bookworm-minbase"
archives="$cache/bookworm-archives"

# Runs in the private mount namespace: the overlay, /proc, /dev and the
# archive cache are mounted there and go with it, however it ends.
run_inside() {
    local work=$1 root="$1/root"
    # Whatever is left running in the tree (Xvfb, a program) ends with it.
    trap 'kill $(jobs -p) 2>/dev/null || true' EXIT
    mkdir -p "$work/upper" "$work/overlay-work" "$root"
    mount -t overlay overlay -o "lowerdir=$base,upperdir=$work/upper,workdir=$work/overlay-work" "$root"
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    mount --bind "$archives" "$root/var/cache/apt/archives"
    # The host's sources (its mirror, updates and security), name servers and
    # apt settings, so that the tree gets what the host would.
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
        rm -f "$root/etc/apt/sources.list"
        cp /etc/apt/sources.list.d/debian.sources "$root/etc/apt/sources.list.d/"
    fi
    local option value
    for option in Acquire::Check-Valid-Until Acquire::Check-Date; do
        value=$(apt-config dump "$option" | awk -v o="$option" '$1 == o {gsub(/[";]/, "", $2); print $2}')
        if [[ -n "$value" ]]; then
            echo "$option \"$value\";" >>"$root/etc/apt/apt.conf.d/90kestrelia-host"
        fi
    done
    local name
    name=$(basename "$deb")
    cp "$deb" "$root/tmp/$name"

    in_tree() {
        timeout 900 chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
            HOME=/root DEBIAN_FRONTEND=noninteractive "$@"
    }
    apt_get() {
        in_tree apt-get -o Acquire::Retries=3 -o APT::Sandbox::User=root "$@" >>"$work/apt.log" 2>&1 ||
            { tail -n 30 "$work/apt.log"; return 1; }
    }

    echo "--- apt-get install ./$name"
    apt_get update
    apt_get install -y --no-install-recommends "./tmp/$name"
    local program missing
    for program in kestrelia kestrelia-record; do
        in_tree test -x "/usr/bin/$program" || { echo "no /usr/bin/$program"; return 1; }
        missing=$(in_tree ldd "/usr/bin/$program" | grep "not found" || true)
        if [[ -n "$missing" ]]; then
            echo "$program needs libraries that the package does not bring in:"
            echo "$missing"
            return 1
        fi
    done
    echo "both programs find every library they need"
    in_tree dpkg-query -W -f='${Depends}\n' kestrelia

    echo "--- kestrelia-record --duration 2 on Xvfb"
    apt_get install -y --no-install-recommends xvfb xauth x11-utils
    # The tree's /tmp hides the host's lock files, but X's abstract sockets
    # are shared with the host: a number that -displayfd finds free in the
    # tree may be a host display's, and a client there would reach the host's
    # server. So the number is one that neither the host nor the tree uses.
    local xvfb="" tries number display=""
    for ((number = 200 + RANDOM % 500, tries = 0; tries < 50; number++, tries++)); do
        [[ -e /tmp/.X$number-lock ]] && continue
        grep -q "@/tmp/.X11-unix/X$number\$" /proc/net/unix && continue
        # Started directly rather than through in_tree, so that $! is the
        # process that passes a kill on to Xvfb, not a subshell around it.
        # -displayfd with a number given: the number is written once the
        # server accepts clients, which its socket alone does not tell.
        rm -f "$work/display"
        timeout 900 chroot "$root" env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME=/root \
            Xvfb ":$number" -displayfd 3 -screen 0 1280x720x24 -nolisten tcp \
            3>"$work/display" >"$work/xvfb.log" 2>&1 &
        xvfb=$!
        local waited
        for ((waited = 0; waited < 300; waited++)); do
            [[ -s "$work/display" ]] && break
            kill -0 "$xvfb" 2>/dev/null || break
            sleep 0.1
        done
        if kill -0 "$xvfb" 2>/dev/null && [[ -s "$work/display" ]]; then
            display=":$number"
            break
        fi
        kill "$xvfb" 2>/dev/null || true
    done
    if [[ -z "$display" ]]; then
        echo "Xvfb did not start in the tree"
        cat "$work/xvfb.log"
        return 1
    fi
    # The tree's Xvfb has no client of its own, so it resets whenever its
    # last client leaves: the recorder must keep it up across its start.
    local status=0
    timeout 120 chroot "$root" env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME=/root \
        DISPLAY="$display" KESTRELIA_CAPTURE=x11 \
        kestrelia-record --duration 2 --output /tmp/clip.mp4 || status=$?
    if [[ $status -ne 0 ]]; then
        echo "kestrelia-record failed ($status); what the tree sees of $display:"
        in_tree env DISPLAY="$display" xdpyinfo 2>&1 | head -n 5 || true
        cat "$work/xvfb.log"
        return 1
    fi
    local streams duration
    streams=$(ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 "$root/tmp/clip.mp4")
    duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$root/tmp/clip.mp4")
    echo "recorded: $streams, $duration s"
    [[ "$streams" == "h264,1280,720" ]] || { echo "not one 1280x720 H.264 stream"; return 1; }
    awk -v d="$duration" 'BEGIN { exit !(d >= 1.5 && d <= 3.0) }' ||
        { echo "a 2-second recording lasts $duration s"; return 1; }

    echo "--- kestrelia shows its window"
    chroot "$root" env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME=/root DISPLAY="$display" \
        XDG_RUNTIME_DIR=/tmp KESTRELIA_CAPTURE=x11 KESTRELIA_UPDATE_URL=http://127.0.0.1:1 \
        kestrelia >"$work/kestrelia.log" 2>&1 &
    local program=$! shown=false
    for ((tries = 0; tries < 600; tries++)); do
        if in_tree env DISPLAY="$display" xwininfo -root -tree 2>/dev/null | grep -q '"kestrelia": ('; then
            shown=true
            break
        fi
        kill -0 "$program" 2>/dev/null || break
        sleep 0.1
    done
    kill "$program" 2>/dev/null || true
    wait "$program" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    if ! $shown; then
        echo "kestrelia showed no window:"
        cat "$work/kestrelia.log"
        return 1
    fi
    echo "shown"

    echo "--- apt-get remove kestrelia"
    apt_get remove -y kestrelia
    for program in kestrelia kestrelia-record; do
        if in_tree test -e "/usr/bin/$program"; then
            echo "/usr/bin/$program is still there"
            return 1
        fi
    done
    if in_tree dpkg-query -W -f='${Status}\n' kestrelia 2>/dev/null | grep -q "install ok installed"; then
        echo "dpkg still lists kestrelia as installed"
        return 1
    fi
    echo "removed"
}

if $inside; then
    run_inside "$2"
    exit
fi

if [[ $(id -u) -ne 0 ]] || ! command -v debootstrap >/dev/null; then
    echo "deb_in_clean_debian: needs root and debootstrap; skipped"
    exit 77
fi

# The mirror the host's apt already uses.
mirror=$(awk '/^URIs:/ && $2 !~ /security/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
if [[ -z "$mirror" ]]; then
    mirror=$(awk '$1 == "deb" && $0 !~ /security/ {for (i = 2; i <= NF; i++) if ($i ~ /^https?:/) {print $i; exit}}' \
        /etc/apt/sources.list 2>/dev/null || true)
fi
mirror=${mirror:-http://deb.debian.org/debian}

stamp="1 bookworm minbase"
mkdir -p "$cache" "$archives/partial"
(
    # Two checkouts testing at once make the tree once.
    flock 9
    if [[ ! -f "$base/.kestrelia-stamp" || "$(cat "$base/.kestrelia-stamp")" != "$stamp" ]]; then
        echo "deb_in_clean_debian: making a Debian 12 minbase tree in $base from $mirror"
        rm -rf --one-file-system "$base.partial" "$base"
        for try in 1 2 3; do
            if unshare --mount --propagation private --fork --kill-child -- \
                debootstrap --variant=minbase bookworm "$base.partial" "$mirror" >"$base.log" 2>&1; then
                break
            fi
            tail -n 20 "$base.log" >&2
            [[ $try -eq 3 ]] && exit 1
            rm -rf --one-file-system "$base.partial"
            sleep $((try * 5))
        done
        # Nothing installed in it may start a service.
        printf '#!/bin/sh\nexit 101\n' >"$base.partial/usr/sbin/policy-rc.d"
        chmod 755 "$base.partial/usr/sbin/policy-rc.d"
        chroot "$base.partial" apt-get clean
        echo "$stamp" >"$base.partial/.kestrelia-stamp"
        mv "$base.partial" "$base"
    fi
) 9>"$cache/bookworm-minbase.lock"

work=$(mktemp -d /tmp/kestrelia-deb-test.XXXXXX)
trap 'rm -rf --one-file-system "$work"' EXIT
# apt in the tree locks the shared archive cache and, finding it locked,
# fails at once rather than wait: two checkouts testing at once take turns.
exec 8>"$cache/bookworm-archives.lock"
flock -w 1200 8 || { echo "deb_in_clean_debian: the archive cache stayed in use" >&2; exit 1; }
unshare --mount --propagation private --fork --kill-child -- "$0" --inside "$deb" "$work" 8>&-
