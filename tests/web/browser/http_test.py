"""The web view at the HTTP level, with plain sockets: methods other than GET and HEAD,
parameters out of range, paths that try to reach the file system, oversize request lines and
headers, a client that sends slowly and many connections at once. Each case prints the
request and the reply it got, as a table.
"""

import concurrent.futures
import re
import resource
import socket
import threading
import time
import unittest
import urllib.parse

import webtest
from webtest import (SAFETY_HEADERS, ScratchDir, fetch, fixture_applicants, raw_exchange,
                     serving, status_of, write_data_file)


def report(request, got):
    print("| %s | %s |" % (request, got))


class HttpCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = ScratchDir()
        cls.data = cls.dir.file("bit.dat")
        write_data_file(cls.data, fixture_applicants())

    @classmethod
    def tearDownClass(cls):
        cls.dir.remove()

    def assert_safety_headers(self, reply, what):
        for name, value in SAFETY_HEADERS.items():
            self.assertEqual(reply.headers.get(name), value, "%s on %s" % (name, what))


class Requests(HttpCase):
    def test_methods_other_than_get_and_head(self):
        with serving(self, "--quiet", self.data) as server:
            head = fetch(server.url("/"), method="HEAD")
            self.assertEqual(head.status, 200)
            self.assertEqual(head.body, b"")
            report("HEAD /", head.status)
            for method in ("POST", "PUT", "DELETE", "PATCH", "OPTIONS"):
                for path in ("/", "/ranking", "/events"):
                    with self.subTest(method=method, path=path):
                        reply = fetch(server.url(path), method=method,
                                      headers={"Content-Type": "text/plain"})
                        self.assertEqual(reply.status, 405)
                        allow = {m.strip() for m in reply.headers.get("allow", "").split(",")}
                        self.assertEqual(allow, {"GET", "HEAD"})
                        self.assert_safety_headers(reply, method + " " + path)
                        if path == "/":
                            report("%s %s" % (method, path), "%d, Allow: %s"
                                   % (reply.status, reply.headers.get("allow")))
            # A body does not change the list either.
            reply = fetch(server.url("/"), method="POST", headers={"Content-Length": "0"})
            self.assertEqual(reply.status, 405)
            self.assertEqual(fetch(server.url("/", size=200)).text().count("<tr"), 121)

    def test_bad_parameters_get_a_page_that_says_why(self):
        cases = [
            ("/", {"sort": "password"}),
            ("/", {"sort": "-"}),
            ("/", {"sort": "--surname"}),
            ("/ranking", {"sort": "mark1"}),
            ("/", {"page": "0"}),
            ("/", {"page": "4"}),
            ("/", {"page": "-1"}),
            ("/", {"page": "1e3"}),
            ("/", {"page": "99999999999999999999"}),
            ("/", {"size": "7"}),
            ("/", {"size": "1000000"}),
            ("/", {"format": "xml"}),
            ("/", {"q": "И" * 300}),
            ("/ranking", {"page": "9"}),
        ]
        with serving(self, "--quiet", self.data) as server:
            for path, query in cases:
                with self.subTest(path=path, query=query):
                    reply = fetch(server.url(path, **query))
                    self.assertEqual(reply.status, 400)
                    m = re.search(r'<p id="error"[^>]*>(.*?)</p>', reply.text(), re.S)
                    self.assertIsNotNone(m, "a 400 page says why")
                    self.assertTrue(m.group(1).strip())
                    self.assertTrue(reply.headers["content-type"].startswith("text/html"))
                    self.assert_safety_headers(reply, "400")
                    shown = urllib.parse.urlencode(query)
                    report("GET %s?%s" % (path, shown if len(shown) < 40 else shown[:37] + "..."),
                           "%d: %s" % (reply.status, re.sub(r"<[^>]+>", "", m.group(1)).strip()))
            # Just inside the limits is fine.
            for query in ({"page": "3"}, {"size": "200"}, {"sort": "-number"},
                          {"format": "json"}, {"q": "И" * 20}):
                self.assertEqual(fetch(server.url("/", **query)).status, 200, query)

    def test_no_url_reaches_the_file_system(self):
        with open(self.dir.file("secret.txt"), "w") as f:
            f.write("TOP-SECRET-LINE\n")
        paths = ["/nothing", "/bit.dat", "/secret.txt", "/../secret.txt",
                 "/static/../secret.txt", "/static/%2e%2e/%2e%2e/etc/passwd",
                 "/static/..%2fbit.dat", "/%2e%2e/%2e%2e/%2e%2e/etc/passwd",
                 "/static/", "/static/nothing.css", "//etc/passwd", "/ranking/x"]
        with serving(self, "--quiet", self.data, cwd=self.dir.path) as server:
            for path in paths:
                with self.subTest(path=path):
                    raw = raw_exchange(server.port, (
                        "GET %s HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n" % path
                    ).encode())
                    status = status_of(raw)
                    self.assertIn(status, (400, 404))
                    self.assertNotIn(b"TOP-SECRET", raw)
                    self.assertNotIn(b"root:", raw)
                    self.assertNotIn("абитурьент".encode("cp866"), raw)
                    report("GET " + path, status)
            for path in ("/static/style.css", "/static/live.js"):
                reply = fetch(server.url(path))
                self.assertEqual(reply.status, 200, path)
                self.assert_safety_headers(reply, path)

    def test_every_reply_has_the_safety_headers(self):
        with serving(self, "--quiet", self.data) as server:
            for path, query in [("/", {}), ("/ranking", {}), ("/", {"format": "csv"}),
                                ("/", {"format": "json"}), ("/nothing", {}),
                                ("/", {"sort": "x"})]:
                with self.subTest(path=path, query=query):
                    self.assert_safety_headers(fetch(server.url(path, **query)), path)
            raw = raw_exchange(server.port, b"GET /events HTTP/1.1\r\nHost: x\r\n\r\n",
                               timeout=1.5)
            self.assertEqual(status_of(raw), 200)
            head = raw.split(b"\r\n\r\n", 1)[0].decode().lower()
            self.assertIn("content-type: text/event-stream", head)
            for name, value in SAFETY_HEADERS.items():
                self.assertIn("%s: %s" % (name, value.lower()), head)

    def test_one_log_line_per_request(self):
        with serving(self, self.data) as server:
            fetch(server.url("/", sort="surname"))
            fetch(server.url("/nothing"))
            fetch(server.url("/"), method="DELETE")
            deadline = time.monotonic() + 5
            while len(server.lines) < 4 and time.monotonic() < deadline:
                time.sleep(0.05)
            log = server.lines[1:]
        common = re.compile(r'^\S+ \S+ \S+ \[[^\]]+\] "(\S+) (\S+) HTTP/1\.[01]" (\d{3}) (\d+|-)$')
        got = [common.match(line.rstrip("\n")) for line in log]
        self.assertTrue(all(got), "common log format:\n" + "".join(log))
        # A line is written once its reply has gone, so two requests' lines may swap.
        self.assertEqual(sorted((m.group(1), m.group(2), m.group(3)) for m in got),
                         sorted([("GET", "/?sort=surname", "200"), ("GET", "/nothing", "404"),
                                 ("DELETE", "/", "405")]))
        with serving(self, "--quiet", self.data) as server:
            fetch(server.url("/"))
            time.sleep(0.3)
            self.assertEqual(server.lines[1:], [], "--quiet logs nothing")


class Limits(HttpCase):
    def test_oversize_request_line_and_headers(self):
        cases = [
            ("request line of 100 KiB",
             b"GET /?q=" + b"a" * 100_000 + b" HTTP/1.1\r\nHost: x\r\n\r\n"),
            ("one header of 100 KiB",
             b"GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + b"a" * 100_000 + b"\r\n\r\n"),
            ("1000 headers of 100 bytes",
             b"GET / HTTP/1.1\r\nHost: x\r\n" + b"".join(b"X-%d: %s\r\n" % (i, b"y" * 94)
                                                        for i in range(1000)) + b"\r\n"),
            ("a body of 10 MiB announced",
             b"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 10485760\r\n\r\n"),
            ("not HTTP at all", b"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03" * 20 + b"\r\n\r\n"),
        ]
        with serving(self, "--quiet", self.data) as server:
            for name, data in cases:
                with self.subTest(case=name):
                    start = time.monotonic()
                    try:
                        raw = raw_exchange(server.port, data, timeout=15)
                    except (BrokenPipeError, ConnectionResetError):
                        raw = b""
                    took = time.monotonic() - start
                    status = status_of(raw)
                    self.assertLess(took, 14, "the server answered or closed, not hung")
                    if status is not None:
                        self.assertGreaterEqual(status, 400)
                        self.assertLess(status, 500)
                    report(name, "%s in %.1f s" % (status or "closed", took))
            self.assertEqual(fetch(server.url("/")).status, 200, "the server still serves")

    def test_a_slow_client_is_cut_off_and_blocks_no_one(self):
        with serving(self, "--quiet", self.data) as server:
            slow = []
            for _ in range(20):
                s = socket.create_connection(("127.0.0.1", server.port))
                s.sendall(b"GET / HTTP/1.1\r\nHo")
                slow.append(s)
            start = time.monotonic()
            reply = fetch(server.url("/"), timeout=10)
            self.assertEqual(reply.status, 200)
            report("20 clients stopped mid-header, then a request",
                   "%d in %.0f ms" % (reply.status, (time.monotonic() - start) * 1000))

            # Each of them is cut off once its read waits past the timeout.
            start = time.monotonic()
            for s in slow:
                s.settimeout(30)
                try:
                    s.recv(4096)
                except ConnectionResetError:
                    pass
                s.close()
            took = time.monotonic() - start
            report("20 clients stopped mid-header", "all closed by the server within %.0f s" % took)
            self.assertLess(took, 25)
            self.assertEqual(fetch(server.url("/")).status, 200)

    def test_many_connections_at_once(self):
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, 8192), hard))
        with serving(self, "--quiet", self.data) as server:
            # Many requests at once: each gets a whole reply, 200 or 503, none hangs.
            def one(_):
                try:
                    return fetch(server.url("/"), timeout=20).status
                except Exception as e:  # noqa: BLE001
                    return type(e).__name__
            with concurrent.futures.ThreadPoolExecutor(200) as pool:
                statuses = list(pool.map(one, range(1000)))
            counts = {s: statuses.count(s) for s in set(statuses)}
            report("1000 requests, 200 at a time", ", ".join(
                "%s x%d" % (s, n) for s, n in sorted(counts.items(), key=str)))
            self.assertTrue(set(statuses) <= {200, 503}, counts)
            self.assertGreater(counts.get(200, 0), 0)

            # Connections held open past any limit: a request then gets a 503 or its page
            # promptly, never a hang.
            held = []
            try:
                for _ in range(400):
                    s = socket.socket()
                    s.settimeout(5)
                    s.connect(("127.0.0.1", server.port))
                    held.append(s)
                time.sleep(0.5)
                start = time.monotonic()
                raw = raw_exchange(server.port,
                                   b"GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
                                   timeout=10)
                took = time.monotonic() - start
                status = status_of(raw)
                report("400 idle connections held, then a request",
                       "%s in %.0f ms" % (status or "closed", took * 1000))
                self.assertIn(status, (200, 503))
                self.assertLess(took, 8)
                if status == 503:
                    self.assertIn(b"Content-Security-Policy", raw)
            finally:
                for s in held:
                    s.close()
            time.sleep(0.5)
            self.assertEqual(fetch(server.url("/")).status, 200, "served again once they went")

    def test_events_stream_ends_with_the_server(self):
        with serving(self, "--quiet", self.data) as server:
            streams = []
            for _ in range(5):
                s = socket.create_connection(("127.0.0.1", server.port), timeout=5)
                s.sendall(b"GET /events HTTP/1.1\r\nHost: x\r\nAccept: text/event-stream\r\n\r\n")
                streams.append(s)
            for s in streams:
                self.assertEqual(status_of(s.recv(4096)), 200)
            start = time.monotonic()
            status = server.stop()
            took = time.monotonic() - start
            report("SIGTERM with 5 event streams open", "exit %s in %.1f s" % (status, took))
            self.assertEqual(status, 0)
            self.assertLess(took, 5, "open event streams do not hold the stop")
            for s in streams:
                s.close()


class SlowClient(HttpCase):
    def test_a_header_sent_a_byte_a_second_is_cut_off(self):
        # Every read brings a byte, so only a deadline for the whole header ends it.
        with serving(self, "--quiet", self.data) as server:
            trickle = socket.create_connection(("127.0.0.1", server.port))
            trickle.settimeout(1)
            start = time.monotonic()
            closed_after = None
            for byte in b"GET / HTTP/1.1\r\nHost: x\r\nX-Slow: " + b"a" * 60:
                try:
                    trickle.sendall(bytes([byte]))
                    data = trickle.recv(4096)
                except socket.timeout:
                    continue
                except (BrokenPipeError, ConnectionResetError):
                    data = b""
                closed_after = time.monotonic() - start
                break
            trickle.close()
            self.assertIsNotNone(closed_after, "a client trickling bytes kept its connection")
            self.assertLess(closed_after, 40)
            report("a header sent a byte a second", "%s after %.0f s"
                   % (status_of(data) or "closed", closed_after))
            self.assertEqual(fetch(server.url("/")).status, 200)


if __name__ == "__main__":
    webtest.main()
