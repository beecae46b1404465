"""Checks the reference update server's routes with urllib, so that a client
test that fails points at the client and not at its server."""

import hashlib
import http.client
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request

import update_server

DEADLINE_SECONDS = 30.0
MIB = 1024 * 1024


def wait_until(condition, what):
    deadline = time.monotonic() + DEADLINE_SECONDS
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


class Routes(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.reply_file = os.path.join(self.folder.name, "reply.json")
        self.installer_file = os.path.join(self.folder.name, "setup.exe")
        with open(self.installer_file, "wb") as f:
            f.write(b"MZ tiny installer")
        self.server = update_server.start_server(self.reply_file, self.installer_file)
        # The tests talk to 127.0.0.1 directly, whatever proxy the machine names.
        self.opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))

    def tearDown(self):
        self.server.stop()
        self.folder.cleanup()

    def get(self, path):
        """(status, headers, body) of a GET, error statuses included."""
        try:
            with self.opener.open(self.server.base_url + path, timeout=DEADLINE_SECONDS) as r:
                return r.status, r.headers, r.read()
        except urllib.error.HTTPError as e:
            return e.code, e.headers, e.read()

    def raw_response(self, path):
        connection = http.client.HTTPConnection("127.0.0.1", self.server.port,
                                                timeout=DEADLINE_SECONDS)
        self.addCleanup(connection.close)
        connection.request("GET", path)
        return connection.getresponse()

    def test_reply_is_reread_at_each_request(self):
        for reply in (b'{"available":true,"version":"1.2.0"}',
                      b'{ "available" : false }\n',
                      b'{"changelog":"a\\nb \\"quoted\\""}'):
            with open(self.reply_file, "wb") as f:
                f.write(reply)
            status, headers, body = self.get("/api/version/latest")
            self.assertEqual((status, body), (200, reply))
            self.assertEqual(headers["Content-Type"], "application/json")
        # The count moves once the handler has sent the whole reply, which can
        # be a moment after the client has read it: wait for it.
        wait_until(lambda: self.get("/api/version/served")[2] == b"3",
                   "three replies counted")

    def test_reply_can_be_an_error_page_or_missing(self):
        with open(self.reply_file, "wb") as f:
            f.write(b"HTTP 500\n")
        status, headers, body = self.get("/api/version/latest")
        self.assertEqual(status, 500)
        self.assertIn(b"<html>", body)
        self.assertTrue(headers["Content-Type"].startswith("text/html"))
        os.remove(self.reply_file)
        self.assertEqual(self.get("/api/version/latest")[0], 404)

    def test_installers_with_their_lengths(self):
        whole = update_server.whole_body()
        digest = hashlib.sha256(whole).hexdigest()
        cases = [
            # path, status, body, Content-Length header
            ("/installer/whole", 200, whole, str(MIB)),
            ("/installer/whole/Kestrelia-Setup.run", 200, whole, str(MIB)),
            ("/installer/chunked", 200, whole, None),
            ("/installer/file", 200, b"MZ tiny installer", "17"),
            ("/installer/empty", 200, b"", "0"),
            ("/installer/sha256", 200, digest.encode(), "64"),
            ("/installer/file/sha256", 200,
             hashlib.sha256(b"MZ tiny installer").hexdigest().encode(), "64"),
            ("/redirect/installer/whole", 200, whole, str(MIB)),
            ("/redirect/api/version/latest", 404, None, None),
        ]
        for path, status, body, length in cases:
            with self.subTest(path=path):
                got_status, headers, got_body = self.get(path)
                self.assertEqual(got_status, status)
                if body is not None:
                    self.assertEqual(got_body, body)
                if length is not None:
                    self.assertEqual(headers["Content-Length"], length)

    def test_chunked_has_no_length_and_can_be_cut_short(self):
        response = self.raw_response("/installer/chunked")
        self.assertEqual(response.getheader("Transfer-Encoding"), "chunked")
        self.assertIsNone(response.getheader("Content-Length"))
        self.assertEqual(len(response.read()), MIB)
        response = self.raw_response("/installer/chunked-truncated")
        self.assertIsNone(response.getheader("Content-Length"))
        with self.assertRaises(http.client.IncompleteRead) as caught:
            response.read()
        self.assertEqual(len(caught.exception.partial), 100 * 1024)

    def test_missing_is_404_with_a_page(self):
        status, _, body = self.get("/installer/missing")
        self.assertEqual(status, 404)
        self.assertIn(b"Not Found", body)

    def test_damaged_differs_but_keeps_the_length(self):
        whole = update_server.whole_body()
        _, _, damaged = self.get("/installer/damaged")
        self.assertEqual(len(damaged), len(whole))
        self.assertNotEqual(hashlib.sha256(damaged).digest(), hashlib.sha256(whole).digest())

    def test_truncated_announces_more_than_it_sends(self):
        response = self.raw_response("/installer/truncated")
        self.assertEqual(response.getheader("Content-Length"), str(MIB))
        with self.assertRaises(http.client.IncompleteRead) as caught:
            response.read()
        self.assertEqual(len(caught.exception.partial), 100 * 1024)

    def test_stall_sends_a_first_piece_then_nothing_and_does_not_hold_up_stop(self):
        client = socket.create_connection(("127.0.0.1", self.server.port),
                                          timeout=DEADLINE_SECONDS)
        self.addCleanup(client.close)
        client.sendall(b"GET /installer/stall HTTP/1.1\r\nHost: x\r\n\r\n")
        received = b""
        while b"\r\n\r\n" not in received or len(received.partition(b"\r\n\r\n")[2]) < 64 * 1024:
            piece = client.recv(65536)
            self.assertTrue(piece, "the server closed before the first piece")
            received += piece
        self.assertIn(b"Content-Length: %d" % MIB, received)
        client.settimeout(0.5)
        with self.assertRaises(socket.timeout):
            client.recv(1)
        started = time.monotonic()
        self.server.stop()
        # stop() returns and the lingering connection is closed.
        client.settimeout(DEADLINE_SECONDS)
        self.assertEqual(client.recv(1), b"")
        print("stop with a stalled client took %.3f s" % (time.monotonic() - started),
              file=sys.stderr)


class CommandLine(unittest.TestCase):
    def test_port_file_then_clean_exit_on_sigterm(self):
        with tempfile.TemporaryDirectory() as folder:
            port_file = os.path.join(folder, "port")
            reply_file = os.path.join(folder, "reply.json")
            with open(reply_file, "wb") as f:
                f.write(b'{"available":false}')
            server = subprocess.Popen(
                [sys.executable, update_server.__file__, "--port-file", port_file,
                 "--reply-file", reply_file],
                stderr=subprocess.PIPE)
            try:
                wait_until(lambda: os.path.exists(port_file), "the port file")
                with open(port_file) as f:
                    port = int(f.read())
                opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
                url = "http://127.0.0.1:%d/api/version/latest" % port
                with opener.open(url, timeout=DEADLINE_SECONDS) as r:
                    self.assertEqual(r.read(), b'{"available":false}')
                server.send_signal(signal.SIGTERM)
                _, log = server.communicate(timeout=DEADLINE_SECONDS)
            finally:
                if server.poll() is None:
                    server.kill()
                    server.wait()
            self.assertEqual(server.returncode, 0)
            self.assertIn(b"GET /api/version/latest", log)
            self.assertNotIn(b'"available"', log)


if __name__ == "__main__":
    unittest.main()
