#!/usr/bin/env python3
"""Reference update server for the updater's tests, on 127.0.0.1 and a free port.

Command line:
    update_server.py --port-file FILE [--reply-file FILE] [--installer-file FILE]
writes the port into FILE once it listens and serves until SIGTERM or SIGINT.

As a module:
    server = start_server(reply_file=..., installer_file=...)
    ... server.port, server.base_url ...
    server.stop()

Routes (GET only):
    /api/version/latest      the reply file's bytes, re-read at each request, as
                             application/json; a first line "HTTP <code>" answers
                             that status with an HTML page; no reply file: 404
    /api/version/served      how many replies /api/version/latest has sent in
                             whole so far, as decimal text: a test that must
                             show that a program asked, and then did nothing,
                             waits for this; it moves after the last byte has
                             gone out, so a client may have read the reply a
                             moment before it counts
    /api/version/oversized   a reply that does not end: chunked, 64 KiB pieces,
                             up to 16 MiB or until the client leaves
    /api/version/trickle     announces 1000 bytes, then sends one every 0.25 s
                             until the client leaves, the server stops or
                             120 s pass
    /installer/whole         1 MiB of fixed bytes, Content-Length, several chunks
    /installer/file          the installer file's bytes, Content-Length
    /installer/chunked       the same 1 MiB, Transfer-Encoding: chunked
    /installer/chunked-truncated  chunked, 100 KiB, then closes without the
                             closing chunk: cut short with no size announced
    /installer/missing       404 with an HTML page
    /installer/empty         200 with Content-Length 0
    /installer/truncated     announces 1 MiB, sends 100 KiB, closes
    /installer/overflowing-length  Content-Length 99999999999999999999 (past
                             64 bits), 100 KiB, then closes
    /installer/stall         announces 1 MiB, sends 64 KiB, then nothing until
                             the client leaves, the server stops or 120 s pass
    /installer/damaged       1 MiB differing from "whole" in one byte
    /installer/sha256        hex SHA-256 of "whole"
    /installer/file/sha256   hex SHA-256 of the installer file
    /redirect/<rest>         302 to /<rest>
A trailing name after an installer route is ignored, so that clients which
name their file after the URL can be given one: /installer/whole/Setup.run.
Requests in absolute form (as sent to a proxy) are routed by their path.
"""

import argparse
import hashlib
import http.server
import os
import random
import select
import signal
import socket
import sys
import threading
import urllib.parse

INSTALLER_BYTES = 1024 * 1024
TRUNCATED_BYTES = 100 * 1024
STALL_FIRST_BYTES = 64 * 1024
STALL_LIMIT_SECONDS = 120.0
OVERSIZED_BYTES = 16 * 1024 * 1024
TRICKLE_INTERVAL_SECONDS = 0.25
OVERFLOWING_LENGTH = "99999999999999999999"
CHUNK_BYTES = 64 * 1024


def whole_body():
    """The installer that every size-related route serves: the same bytes on
    every run, so that clients in other languages can compare digests."""
    return random.Random(20240601).randbytes(INSTALLER_BYTES)


def damaged_body(whole):
    """Same length and all but one byte equal: a client has to hash every
    byte to notice."""
    damaged = bytearray(whole)
    damaged[len(damaged) // 2] ^= 0xFF
    return bytes(damaged)


ERROR_PAGE = (b"<!DOCTYPE html>\n<html><head><title>Error</title></head>"
              b"<body><h1>Something went wrong</h1></body></html>\n")
NOT_FOUND_PAGE = (b"<!DOCTYPE html>\n<html><head><title>404 Not Found</title></head>"
                  b"<body><h1>Not Found</h1></body></html>\n")


class ReferenceServer(http.server.ThreadingHTTPServer):
    # Handler threads must never keep the process alive: a stalled client
    # would otherwise hold up the exit.
    daemon_threads = True
    # Tests start and stop servers quickly; a port in TIME_WAIT is fine.
    allow_reuse_address = True

    def __init__(self, reply_file, installer_file):
        self.reply_file = reply_file
        self.installer_file = installer_file
        self.whole = whole_body()
        self.damaged = damaged_body(self.whole)
        self.stopping = threading.Event()
        self._served_lock = threading.Lock()
        self._served_replies = 0
        # Sockets of requests in progress, shut down by stop() so that no
        # handler lingers on a client that never reads or never leaves.
        self._connections_lock = threading.Lock()
        self._connections = set()
        self._serve_thread = None
        super().__init__(("127.0.0.1", 0), Handler)

    @property
    def port(self):
        return self.server_address[1]

    @property
    def base_url(self):
        return "http://127.0.0.1:%d" % self.port

    def count_served_reply(self):
        with self._served_lock:
            self._served_replies += 1

    @property
    def served_replies(self):
        with self._served_lock:
            return self._served_replies

    def process_request_thread(self, request, client_address):
        with self._connections_lock:
            self._connections.add(request)
        try:
            super().process_request_thread(request, client_address)
        finally:
            with self._connections_lock:
                self._connections.discard(request)

    def start(self):
        self._serve_thread = threading.Thread(
            target=self.serve_forever, args=(0.1,), name="update-server", daemon=True)
        self._serve_thread.start()

    def stop(self):
        """Stops accepting, ends every open connection and closes the socket."""
        self.stopping.set()
        if self._serve_thread is not None:
            self.shutdown()
            self._serve_thread.join()
            self._serve_thread = None
        with self._connections_lock:
            open_connections = list(self._connections)
        for connection in open_connections:
            try:
                connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        self.server_close()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "KestreliaReferenceServer/1.0"

    def log_message(self, format, *args):  # noqa: A002 (the base class's name)
        sys.stderr.write("update_server: %s\n" % (format % args))

    def handle(self):
        try:
            super().handle()
        except (BrokenPipeError, ConnectionResetError):
            # The client went away (a cancelled download, a refused write):
            # nothing is left to answer.
            pass

    def do_GET(self):  # noqa: N802 (the base class's name)
        self.route(urllib.parse.urlsplit(self.path).path)

    def route(self, path):
        if path == "/api/version/latest":
            return self.send_reply()
        if path == "/api/version/oversized":
            return self.send_oversized()
        if path == "/api/version/trickle":
            return self.send_trickle()
        if path == "/api/version/served":
            return self.send_text(str(self.server.served_replies))
        if path.startswith("/redirect/"):
            return self.send_redirect("/" + path[len("/redirect/"):])
        parts = path.split("/")
        if len(parts) < 3 or parts[1] != "installer":
            return self.send_page(404, NOT_FOUND_PAGE)
        kind = parts[2]
        rest = parts[3:]
        server = self.server
        if kind == "sha256":
            return self.send_text(hashlib.sha256(server.whole).hexdigest())
        if kind == "file" and rest == ["sha256"]:
            return self.send_text(hashlib.sha256(self.installer_bytes()).hexdigest())
        routes = {
            "whole": lambda: self.send_in_chunks(server.whole),
            "file": lambda: self.send_in_chunks(self.installer_bytes()),
            "chunked": lambda: self.send_chunked(server.whole),
            "chunked-truncated": lambda: self.send_chunked(
                server.whole[:TRUNCATED_BYTES], finished=False),
            "missing": lambda: self.send_page(404, NOT_FOUND_PAGE),
            "empty": lambda: self.send_in_chunks(b""),
            "truncated": self.send_truncated,
            "overflowing-length": self.send_overflowing_length,
            "stall": self.send_stall,
            "damaged": lambda: self.send_in_chunks(server.damaged),
        }
        if kind not in routes or len(rest) > 1:
            return self.send_page(404, NOT_FOUND_PAGE)
        return routes[kind]()

    def installer_bytes(self):
        if self.server.installer_file is None:
            return b""
        with open(self.server.installer_file, "rb") as f:
            return f.read()

    def send_reply(self):
        try:
            with open(self.server.reply_file or "", "rb") as f:
                reply = f.read()
        except OSError:
            return self.send_page(404, NOT_FOUND_PAGE)
        first_line, _, rest = reply.partition(b"\n")
        words = first_line.split()
        if len(words) == 2 and words[0] == b"HTTP" and words[1].isdigit():
            return self.send_page(int(words[1]), rest or ERROR_PAGE)
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)
        self.wfile.flush()
        self.server.count_served_reply()

    def send_redirect(self, location):
        self.send_response(302)
        self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def send_page(self, status, page):
        self.send_response(status)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(page)))
        self.end_headers()
        self.wfile.write(page)

    def send_text(self, text):
        body = text.encode("ascii")
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def send_installer_headers(self, length):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if length is None:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(length))
        self.end_headers()

    def send_in_chunks(self, body):
        # Separate flushed writes make separate reads on the client's side,
        # so a client that keeps only the last piece, or adds bytes between
        # pieces, is caught.
        self.send_installer_headers(len(body))
        for start in range(0, len(body), CHUNK_BYTES):
            self.wfile.write(body[start:start + CHUNK_BYTES])
            self.wfile.flush()

    def send_chunked(self, body, finished=True):
        self.send_installer_headers(None)
        for start in range(0, len(body), CHUNK_BYTES):
            piece = body[start:start + CHUNK_BYTES]
            self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.flush()
        if finished:
            self.wfile.write(b"0\r\n\r\n")
            self.wfile.flush()
        else:
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_WR)

    def send_truncated(self):
        self.send_installer_headers(INSTALLER_BYTES)
        self.wfile.write(self.server.whole[:TRUNCATED_BYTES])
        self.wfile.flush()
        self.close_connection = True
        self.connection.shutdown(socket.SHUT_WR)

    def send_overflowing_length(self):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", OVERFLOWING_LENGTH)
        self.end_headers()
        self.wfile.write(self.server.whole[:TRUNCATED_BYTES])
        self.wfile.flush()
        self.close_connection = True
        self.connection.shutdown(socket.SHUT_WR)

    def send_oversized(self):
        self.send_installer_headers(None)
        piece = b" " * CHUNK_BYTES
        for _ in range(OVERSIZED_BYTES // CHUNK_BYTES):
            if self.server.stopping.is_set():
                break
            self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.flush()
        self.wfile.write(b"0\r\n\r\n")
        self.wfile.flush()

    def send_trickle(self):
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", "1000")
        self.end_headers()
        self.wfile.flush()
        self.close_connection = True
        waited = 0.0
        while waited < STALL_LIMIT_SECONDS and not self.server.stopping.is_set():
            self.wfile.write(b" ")
            self.wfile.flush()
            readable, _, _ = select.select([self.connection], [], [], TRICKLE_INTERVAL_SECONDS)
            waited += TRICKLE_INTERVAL_SECONDS
            if readable:
                try:
                    if not self.connection.recv(4096):
                        return
                except OSError:
                    return

    def send_stall(self):
        self.send_installer_headers(INSTALLER_BYTES)
        self.wfile.write(self.server.whole[:STALL_FIRST_BYTES])
        self.wfile.flush()
        self.close_connection = True
        self.wait_for_client_to_leave(STALL_LIMIT_SECONDS)

    def wait_for_client_to_leave(self, limit_seconds):
        waited = 0.0
        step = 0.2
        while waited < limit_seconds and not self.server.stopping.is_set():
            readable, _, _ = select.select([self.connection], [], [], step)
            waited += step
            if readable:
                try:
                    if not self.connection.recv(4096):
                        return
                except OSError:
                    return


def start_server(reply_file=None, installer_file=None):
    """Starts serving on a background thread; returns the running server."""
    server = ReferenceServer(reply_file, installer_file)
    server.start()
    return server


def write_port_file(path, port):
    # Written whole, then renamed: a test polling for the file never reads a
    # half-written port.
    partial = path + ".partial"
    with open(partial, "w") as f:
        f.write("%d\n" % port)
    os.replace(partial, path)


def main(argv=None):
    parser = argparse.ArgumentParser(description="Reference update server for tests.")
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--reply-file")
    parser.add_argument("--installer-file")
    args = parser.parse_args(argv)

    stop_requested = threading.Event()
    for signal_number in (signal.SIGTERM, signal.SIGINT):
        signal.signal(signal_number, lambda *_: stop_requested.set())

    server = start_server(args.reply_file, args.installer_file)
    write_port_file(args.port_file, server.port)
    sys.stderr.write("update_server: listening on %s\n" % server.base_url)
    while not stop_requested.wait(1.0):
        pass
    server.stop()
    sys.stderr.write("update_server: stopped\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
