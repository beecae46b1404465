"""Files for recovery to refuse: a recording's header followed by fragments
that claim far more than is on disk."""

import hashlib
import os
import struct


def checksum(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def box(kind, payload):
    return struct.pack(">I4s", 8 + len(payload), kind) + payload


def full_box(kind, flags, payload):
    return box(kind, struct.pack(">I", flags) + payload)


def write_crafted_recording(path, header, track_id, fragments, samples_per_fragment):
    """header (a recording's ftyp and moov), then fragments whose moof
    lists samples_per_fragment samples of one byte each, with nothing
    behind them on disk: the mdat's data is a hole."""
    with open(path, "wb") as f:
        f.write(header)
        for sequence in range(1, fragments + 1):
            tfhd = full_box(b"tfhd", 0x020018, struct.pack(">III", track_id, 512, 1))
            trun_size = 8 + 4 + 8
            moof_size = 8 + 16 + 8 + len(tfhd) + trun_size
            trun = full_box(b"trun", 0x000001,
                            struct.pack(">Ii", samples_per_fragment, moof_size + 8))
            moof = box(b"moof", full_box(b"mfhd", 0, struct.pack(">I", sequence)) +
                       box(b"traf", tfhd + trun))
            assert len(moof) == moof_size
            f.write(moof)
            f.write(struct.pack(">I4s", 8 + samples_per_fragment, b"mdat"))
            f.seek(samples_per_fragment, os.SEEK_CUR)
        f.truncate()


def header_of(path):
    """The ftyp and the moov at the start of a recording, and the track id
    its trex names."""
    with open(path, "rb") as f:
        data = f.read(1 << 16)
    end = 0
    for _ in range(2):
        end += struct.unpack(">I", data[end:end + 4])[0]
    header = data[:end]
    trex = header.index(b"trex")
    return header, struct.unpack(">I", header[trex + 8:trex + 12])[0]
