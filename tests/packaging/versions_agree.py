#!/usr/bin/env python3
"""Checks that the Debian package carries the project's version everywhere:

    versions_agree.py PROJECT_VERSION PACKAGE.deb

the package's Version field and file name, the AppStream release, the manual
pages, and the version the kestrelia program shows (its About window and
footer read it from the generated header, as UTF-16 text)."""

import gzip
import os
import re
import subprocess
import sys
import tempfile


def main():
    version, deb = sys.argv[1], sys.argv[2]
    problems = []
    with tempfile.TemporaryDirectory() as tree:
        subprocess.run(["dpkg-deb", "-x", deb, tree], check=True)
        field = subprocess.run(["dpkg-deb", "-f", deb, "Version"], check=True,
                               capture_output=True, text=True).stdout.strip()
        if field != version:
            problems.append(f"the package's Version is {field!r}")
        if os.path.basename(deb) != f"kestrelia_{version}_amd64.deb":
            problems.append(f"the package is named {os.path.basename(deb)}")

        with open(os.path.join(tree, "usr/share/metainfo/app.kestrelia.Kestrelia.metainfo.xml")) as f:
            releases = re.findall(r'<release version="([^"]*)"', f.read())
        if releases[:1] != [version]:
            problems.append(f"the metainfo's newest release is {releases[:1]}")

        for page in ("kestrelia.1.gz", "kestrelia-record.1.gz"):
            with gzip.open(os.path.join(tree, "usr/share/man/man1", page), "rt") as f:
                title = f.readline()
            if f'"Kestrelia {version}"' not in title:
                problems.append(f"{page} says {title.strip()!r}")

        with open(os.path.join(tree, "usr/bin/kestrelia"), "rb") as f:
            program = f.read()
        # The running version is a UTF-16 string of its own, ended by a zero.
        if version.encode("utf-16-le") + b"\0\0" not in program:
            problems.append(f"kestrelia carries no running version {version}")

    for problem in problems:
        print(problem)
    print(f"{'disagree' if problems else 'agree'}: project version {version}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
