"""Feeding a private PulseAudio server with sound, and reading a recording's
sound back."""

import array
import math
import os
import subprocess

from pulse_server import PulseServer
from xsession import wait_until

RATE = 48000


def sound_server(folder):
    """A server whose source "mic" (described "Test Microphone") carries
    what is played into the sink "feed": its monitor remapped into an
    ordinary source, which the recorder takes as a microphone. Returns the
    server and the environment for its clients."""
    os.makedirs(folder)
    server = PulseServer(os.path.join(folder, "server"), [
        "load-module module-null-sink sink_name=feed rate=48000",
        "load-module module-remap-source source_name=mic master=feed.monitor "
        "source_properties='device.description=\"Test Microphone\"'",
    ])
    client = os.path.join(folder, "client.conf")
    with open(client, "w") as out:
        out.write("autospawn = no\n")
    return server, {"PULSE_SERVER": server.address, "PULSE_CLIENTCONFIG": client,
                    "PULSE_COOKIE": os.path.join(folder, "cookie")}


def tone_file(path, frequency_hz, seconds):
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                    f"sine=frequency={frequency_hz}:sample_rate={RATE}:duration={seconds}",
                    "-ac", "2", path], check=True)


def play(path, env):
    """paplay into the feed, returned once the server plays it."""
    player = subprocess.Popen(["paplay", "-d", "feed", path], env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_until(lambda: subprocess.run(["pactl", "list", "short", "sink-inputs"], env=env,
                                      capture_output=True, text=True).stdout.strip()
               or player.poll() is not None, "the player to play")
    return player


def pactl(env, *arguments):
    return subprocess.run(["pactl", *arguments], env=env, capture_output=True, text=True,
                          check=True).stdout


def decoded_mono(path):
    """The sound track decoded to 48 kHz mono 16-bit samples."""
    result = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:a:0", "-ac", "1",
                             "-ar", str(RATE), "-f", "s16le", "-"], capture_output=True,
                            check=True)
    samples = array.array("h")
    samples.frombytes(result.stdout)
    return samples


def rms(samples):
    return math.sqrt(sum(x * x for x in samples) / len(samples)) if samples else 0.0


def strongest_frequency(samples, candidates_hz):
    """Of candidates_hz, the frequency with the most power (Goertzel)."""
    def power(frequency_hz):
        coefficient = 2 * math.cos(2 * math.pi * frequency_hz / RATE)
        s1 = s2 = 0.0
        for x in samples:
            s1, s2 = x + coefficient * s1 - s2, s1
        return s1 * s1 + s2 * s2 - coefficient * s1 * s2
    return max(candidates_hz, key=power)


def stream_durations(info):
    """Duration in seconds by codec name."""
    return {stream["codec_name"]: float(stream["duration"]) for stream in info["streams"]}


def audio_packet_end_s(path):
    """Where the sound of a file still being written ends, in seconds."""
    result = subprocess.run(
        ["ffprobe", "-v", "quiet", "-select_streams", "a:0", "-show_entries",
         "packet=pts_time,duration_time", "-of", "csv=p=0", path],
        capture_output=True, text=True)
    end = 0.0
    for line in result.stdout.split():
        fields = line.strip(",").split(",")
        try:
            end = max(end, float(fields[0]) + float(fields[1]))
        except (ValueError, IndexError):
            pass
    return end
