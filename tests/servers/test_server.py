#!/usr/bin/env python3
"""HTTP and HTTPS server for the Hub's tests (Python 3 standard library only).

Commands (STATE is a folder of the build, for example <build>/test-servers):

  test_server.py start --state-dir STATE   start a detached server, wait until it listens
  test_server.py stop --state-dir STATE    stop the server started there
  test_server.py serve --state-dir STATE   run the server in the foreground

The server listens on free ports of 127.0.0.1 and writes them to STATE/ports
as lines "<name> <port>":

  http            plain HTTP
  https           TLS with a certificate for 127.0.0.1 and localhost, signed by
                  a test authority (STATE/tls/ca.pem) that only the test run trusts
  untrusted_https TLS with a self-signed certificate nobody trusts
  proxy           an HTTP proxy: CONNECT tunnels and absolute-URI GET requests,
                  to 127.0.0.1 and localhost only
  auth_proxy      the same proxy, answering 407 unless Proxy-Authorization
                  carries Basic credentials with the password "proxy-secret"
                  (any user name)
  refusing_proxy  a proxy that answers every request, CONNECT included, with 403

TLS keys are made with the openssl command the first time, in STATE/tls; they
never leave the build folder.

Published files: a test writes bytes to STATE/files/<name> (the name may hold
"/"; write to a temporary name and rename, so a reader never sees half a
file). Every server then answers, by path:

  GET /files/<name>          the bytes, with Content-Length
  GET /chunked/<name>        the bytes in chunks, without Content-Length
  GET /truncated/<name>      Content-Length of the whole, the first half of the
                             bytes, then the connection is dropped
  GET /slow/<name>           the bytes in 8 pieces, 150 ms apart, with Content-Length
  (an unpublished name gives 404)

Hostile answers to the same names:

  GET /chunked-cut/<name>     chunked, the first half of the chunks, then the
                              connection is dropped (no last chunk)
  GET /chunked-garbage/<name> a chunk whose size is not hexadecimal
  GET /unsized/<name>         neither Content-Length nor chunks: the body ends
                              when the connection closes
  GET /unsized-cut/<name>     as /unsized/, but only the first half
  GET /stall/<name>           Content-Length of the whole, the first half, then
                              nothing while the connection stays open
  GET /drip/<name>            Content-Length of the whole, one byte a second
  GET /silent                 the request is read and never answered

Range requests ("Range: bytes=<first>-" or "bytes=<first>-<last>", with or
without If-Range) to the same names; each request is noted in STATE/requests.log as a line
"<path> <Range or -> <If-Range or ->":

  GET /ranged/<name>            ETag and Last-Modified; a range whose If-Range
                                matches (or that has none) gets 206 with
                                Content-Range, one past the end 416, else 200
  GET /ranged-lm/<name>         as /ranged/, with Last-Modified alone
  GET /ranged-drop/<n>/<name>   as /ranged/, but every answer drops the
                                connection after <n> body bytes
  GET /ranged-ignore/<name>     ETag and Last-Modified, but always 200 with
                                the whole file (a server that ignores ranges)
  GET /flaky/<n>/<name>         503 for the first <n> requests of that path
                                since the server started, then as /ranged/
  GET /paced/<n>/<name>         as /ranged/, sending <n> bytes a second in
                                tenths (on each connection: a server that
                                caps every connection's rate)
  GET /ranged-lie/<how>/<name>  as /ranged/, but a range that does not start
                                at byte 0 is answered wrongly: "start" sends
                                it from the byte after (and says so in
                                Content-Range), "total" names a total one
                                byte larger, "if-range" answers 206 whatever
                                If-Range says (a validator of other bytes
                                included)

Every request a proxy receives is noted in STATE/proxy.log as a line
"<proxy name> <method> <target> <user>", the target as sent ("127.0.0.1:<port>"
for CONNECT, the absolute URI otherwise), the user that of Proxy-Authorization
or "-": a test names itself as the proxy's user to find its own lines.

Fixed scenarios:

  GET /status/<code>[/...]          that status; 204 has no body, others a short one
  GET /redirect/<code>/<path>       that status with "Location: /<path>" (query kept)
  GET /redirect/<code>/absolute?<url>  that status with "Location: <url>", any scheme
  GET /echo[/...][?query]           200; the body is the request target on the
                                    first line, then one "Name: value" line per
                                    request header, as received
  GET /basic/<user>/<password>/<mode>/<name>
                                    with "Authorization: Basic" of exactly that
                                    user and password, as /<mode>/<name>;
                                    otherwise 401 with a Basic challenge
"""

import argparse
import base64
import hashlib
import http.server
import os
import select
import signal
import socket
import ssl
import subprocess
import sys
import threading
import time

SLOW_PIECES = 8
SLOW_PAUSE_SECONDS = 0.15
CHUNK_BYTES = 64 * 1024
# How long a stalling answer keeps its connection open: longer than any
# client limit a test sets, shorter than a test run.
STALL_SECONDS = 600
RANGE_MODES = ("ranged", "ranged-lm", "ranged-drop", "ranged-ignore", "flaky", "paced", "ranged-lie")
LIES = ("start", "total", "if-range")
LAST_MODIFIED = "Mon, 01 Jan 2024 12:00:00 GMT"
HOSTILE_MODES = ("chunked-cut", "chunked-garbage", "unsized", "unsized-cut", "stall", "drip")


def files_folder(state):
    return os.path.join(state, "files")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "KestruneTestServer/1.0"

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass

    def do_GET(self):  # noqa: N802 - the base class's name
        self.close_connection = True
        path, _, query = self.path.partition("?")
        parts = path.split("/", 2)  # "", first element, rest
        first = parts[1] if len(parts) > 1 else ""
        rest = parts[2] if len(parts) > 2 else ""
        try:
            if first in ("files", "chunked", "truncated", "slow"):
                self.serve_file(first, rest)
            elif first in RANGE_MODES:
                self.serve_ranged(first, rest)
            elif first in HOSTILE_MODES:
                self.serve_hostile(first, rest)
            elif first == "silent":
                time.sleep(STALL_SECONDS)
            elif first == "status":
                self.serve_status(rest)
            elif first == "redirect":
                self.serve_redirect(rest, query)
            elif first == "echo":
                self.serve_echo()
            elif first == "basic":
                self.serve_basic(rest)
            else:
                self.send_bytes(404, b"not found\n")
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass

    def send_bytes(self, status, body, extra_headers=()):
        self.send_response(status)
        for name, value in extra_headers:
            self.send_header(name, value)
        if status != 204:
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        if status != 204:
            self.wfile.write(body)

    def published_path(self, name):
        folder = os.path.realpath(files_folder(self.server.state))
        target = os.path.realpath(os.path.join(folder, name))
        if not name or not target.startswith(folder + os.sep) or not os.path.isfile(target):
            return None
        return target

    def read_published(self, name):
        target = self.published_path(name)
        if target is None:
            return None
        with open(target, "rb") as file:
            return file.read()

    def serve_file(self, mode, name):
        body = self.read_published(name)
        if body is None:
            self.send_bytes(404, b"not found\n")
            return
        if mode == "files":
            self.send_bytes(200, body)
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Connection", "close")
        if mode == "chunked":
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for start in range(0, len(body), CHUNK_BYTES):
                piece = body[start:start + CHUNK_BYTES]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.write(b"0\r\n\r\n")
        elif mode == "truncated":
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            self.drop_connection()
        elif mode == "slow":
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            step = max(1, -(-len(body) // SLOW_PIECES))
            for start in range(0, len(body), step):
                self.wfile.write(body[start:start + step])
                self.wfile.flush()
                time.sleep(SLOW_PAUSE_SECONDS)

    def note_request(self):
        line = "%s %s %s\n" % (self.path, self.headers.get("Range", "-"), self.headers.get("If-Range", "-"))
        with self.server.log_lock:
            with open(os.path.join(self.server.state, "requests.log"), "a", encoding="utf-8") as log:
                log.write(line)

    def serve_ranged(self, mode, rest):
        self.note_request()
        drop_after = None
        pace = None
        lie = None
        if mode == "ranged-lie":
            lie, _, rest = rest.partition("/")
            if lie not in LIES:
                self.send_bytes(400, b"bad lie\n")
                return
        if mode in ("ranged-drop", "flaky", "paced"):
            count_text, _, rest = rest.partition("/")
            if not count_text.isdigit():
                self.send_bytes(400, b"bad count\n")
                return
            if mode == "ranged-drop":
                drop_after = int(count_text)
            elif mode == "paced":
                pace = max(10, int(count_text))
            else:
                with self.server.log_lock:
                    seen = self.server.flaky_counts.get(self.path, 0)
                    self.server.flaky_counts[self.path] = seen + 1
                if seen < int(count_text):
                    self.send_bytes(503, b"try again later\n")
                    return
        target = self.published_path(rest)
        if target is None:
            self.send_bytes(404, b"not found\n")
            return
        # Sent from the file, so that a range of a large archive costs only
        # its own bytes.
        size = os.path.getsize(target)
        etag = self.etag_of(target)
        validators = [("Last-Modified", LAST_MODIFIED)]
        if mode != "ranged-lm":
            validators.append(("ETag", etag))
        first, last = self.requested_range(mode, etag, lie == "if-range")
        if first is not None and first >= size:
            self.send_response(416)
            self.send_header("Content-Range", "bytes */%d" % size)
            self.send_header("Content-Length", "0")
            self.send_header("Connection", "close")
            self.end_headers()
            return
        status, headers, offset, end = 200, [], 0, size
        if first is not None:
            end = size if last is None else min(size, last + 1)
            claimed_total = size
            if lie == "start" and first > 0:
                first += 1
            elif lie == "total" and first > 0:
                claimed_total = size + 1
            status, offset = 206, first
            headers = [("Content-Range", "bytes %d-%d/%d" % (first, end - 1, claimed_total))]
        length = end - offset
        self.send_response(status)
        for name, value in validators + headers + [("Accept-Ranges", "bytes")]:
            self.send_header(name, value)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(length))
        self.send_header("Connection", "close")
        self.end_headers()
        limit = length if drop_after is None else min(length, drop_after)
        step = max(1, pace // 10) if pace is not None else 1 << 20
        sent = 0
        with open(target, "rb") as file:
            file.seek(offset)
            while sent < limit:
                piece = file.read(min(step, limit - sent))
                if not piece:
                    break
                self.wfile.write(piece)
                sent += len(piece)
                if pace is not None:
                    self.wfile.flush()
                    time.sleep(0.1)
        if drop_after is not None and drop_after < length:
            self.wfile.flush()
            self.drop_connection()

    def etag_of(self, target):
        """A strong validator of the file's bytes, computed once per version of the file."""
        status = os.stat(target)
        key = (target, status.st_size, status.st_mtime_ns)
        with self.server.log_lock:
            cached = self.server.etags.get(key)
        if cached is None:
            digest = hashlib.sha256()
            with open(target, "rb") as file:
                for piece in iter(lambda: file.read(1 << 20), b""):
                    digest.update(piece)
            cached = '"%s"' % digest.hexdigest()[:16]
            with self.server.log_lock:
                self.server.etags[key] = cached
        return cached

    def requested_range(self, mode, etag, ignore_condition):
        """The first and last byte a range request asks for (last None for the
        end of the file), or (None, None) for the whole file."""
        whole = (None, None)
        if mode == "ranged-ignore":
            return whole
        wanted = self.headers.get("Range", "")
        first_text, dash, last_text = wanted[6:].partition("-")
        if not wanted.startswith("bytes=") or not dash or not first_text.isdigit():
            return whole
        if last_text and (not last_text.isdigit() or int(last_text) < int(first_text)):
            return whole
        condition = self.headers.get("If-Range")
        if (condition is not None and not ignore_condition
                and condition not in (etag if mode != "ranged-lm" else None, LAST_MODIFIED)):
            return whole
        return int(first_text), (int(last_text) if last_text else None)

    def serve_hostile(self, mode, name):
        body = self.read_published(name)
        if body is None:
            self.send_bytes(404, b"not found\n")
            return
        half = body[: len(body) // 2]
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Connection", "close")
        if mode in ("chunked-cut", "chunked-garbage"):
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            if mode == "chunked-garbage":
                self.wfile.write(b"%x\r\n%s\r\nnot-hex\r\n" % (len(half), half))
            else:
                for start in range(0, len(half), CHUNK_BYTES):
                    piece = half[start:start + CHUNK_BYTES]
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.flush()
            self.drop_connection()
        elif mode in ("unsized", "unsized-cut"):
            self.end_headers()
            self.wfile.write(body if mode == "unsized" else half)
            self.wfile.flush()
            self.drop_connection()
        elif mode == "stall":
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(half)
            self.wfile.flush()
            time.sleep(STALL_SECONDS)
        elif mode == "drip":
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            for index in range(len(body)):
                self.wfile.write(body[index:index + 1])
                self.wfile.flush()
                time.sleep(1)

    def drop_connection(self):
        # An orderly close (no reset, which could discard bytes the client has
        # not read yet): the peer sees the body end before its announced length.
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.connection.close()

    def serve_status(self, rest):
        code_text = rest.split("/", 1)[0]
        if not code_text.isdigit() or not 100 <= int(code_text) <= 599:
            self.send_bytes(400, b"bad status\n")
            return
        code = int(code_text)
        self.send_bytes(code, b"" if code == 204 else b"<html><body>status %d</body></html>\n" % code)

    def serve_redirect(self, rest, query):
        code_text, _, target = rest.partition("/")
        location = "/" + target + ("?" + query if query else "")
        if target == "absolute":
            location = query  # "/redirect/302/absolute?file:///etc/passwd" sends the client anywhere
        self.send_bytes(int(code_text) if code_text.isdigit() else 302, b"moved\n", [("Location", location)])

    def serve_basic(self, rest):
        user, password, inner = (rest.split("/", 2) + ["", ""])[:3]
        expected = "Basic " + base64.b64encode(("%s:%s" % (user, password)).encode("utf-8")).decode("ascii")
        if self.headers.get("Authorization") != expected:
            self.send_bytes(401, b"unauthorized\n", [("WWW-Authenticate", 'Basic realm="kestrune"')])
            return
        mode, _, name = inner.partition("/")
        if mode in ("files", "chunked", "truncated", "slow"):
            self.serve_file(mode, name)
        elif mode in RANGE_MODES:
            self.serve_ranged(mode, name)
        else:
            self.send_bytes(404, b"not found\n")

    def serve_echo(self):
        lines = [self.path] + ["%s: %s" % (name, value) for name, value in self.headers.items()]
        self.send_bytes(200, ("\n".join(lines) + "\n").encode("utf-8", "replace"))


PROXY_PASSWORD = "proxy-secret"
PROXY_TARGET_HOSTS = ("127.0.0.1", "localhost")
RELAY_IDLE_SECONDS = 60


class ProxyHandler(http.server.BaseHTTPRequestHandler):
    """A small forwarding proxy: enough of one for the clients under test."""

    protocol_version = "HTTP/1.1"
    server_version = "KestruneTestProxy/1.0"

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass

    def do_CONNECT(self):  # noqa: N802 - the base class's name
        self.close_connection = True
        host, _, port = self.path.rpartition(":")
        if not self.admitted(host, port):
            return
        try:
            upstream = socket.create_connection((host, int(port)), timeout=30)
        except OSError:
            self.answer(502, b"cannot connect\n")
            return
        with upstream:
            self.send_response(200, "Connection established")
            self.end_headers()
            self.wfile.flush()
            self.relay(upstream)

    def do_GET(self):  # noqa: N802 - the base class's name
        self.close_connection = True
        scheme, _, rest = self.path.partition("://")
        authority, slash, path = rest.partition("/")
        host, _, port = authority.rpartition(":")
        if scheme != "http" or not port:
            host, port = authority, "80"
        if not self.admitted(host, port):
            return
        lines = ["GET /%s HTTP/1.1" % path if slash else "GET / HTTP/1.1"]
        for name, value in self.headers.items():
            if not name.lower().startswith("proxy-") and name.lower() != "connection":
                lines.append("%s: %s" % (name, value))
        lines.append("Connection: close")
        try:
            upstream = socket.create_connection((host, int(port)), timeout=30)
        except OSError:
            self.answer(502, b"cannot connect\n")
            return
        with upstream:
            upstream.sendall(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1"))
            self.relay(upstream)

    def admitted(self, host, port):
        """Notes the request; answers it and says False when the proxy turns it down."""
        user = self.proxy_user()
        with self.server.log_lock:
            with open(os.path.join(self.server.state, "proxy.log"), "a", encoding="utf-8") as log:
                log.write("%s %s %s %s\n" % (self.server.name, self.command, self.path, user[0] or "-"))
        if self.server.name == "refusing_proxy":
            self.answer(403, b"refused by the proxy\n")
            return False
        if self.server.name == "auth_proxy" and user[1] != PROXY_PASSWORD:
            self.answer(407, b"proxy authentication required\n",
                        [("Proxy-Authenticate", 'Basic realm="kestrune proxy"')])
            return False
        if host not in PROXY_TARGET_HOSTS or not port.isdigit():
            # Only the test servers of this machine are ever reached.
            self.answer(403, b"not a test server\n")
            return False
        return True

    def proxy_user(self):
        """(user, password) of Proxy-Authorization, or (None, None)."""
        value = self.headers.get("Proxy-Authorization", "")
        if not value.startswith("Basic "):
            return (None, None)
        try:
            user, _, password = base64.b64decode(value[6:]).decode("utf-8").partition(":")
        except ValueError:
            return (None, None)
        return (user, password)

    def answer(self, status, body, extra_headers=()):
        self.send_response(status)
        for name, value in extra_headers:
            self.send_header(name, value)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)

    def relay(self, upstream):
        """Copies bytes both ways until either side closes or all is quiet for a while."""
        client = self.connection
        sockets = [client, upstream]
        try:
            while True:
                readable, _, _ = select.select(sockets, [], [], RELAY_IDLE_SECONDS)
                if not readable:
                    return
                for source in readable:
                    data = source.recv(65536)
                    if not data:
                        return
                    (upstream if source is client else client).sendall(data)
        except OSError:
            return


class ProxyServer(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = False

    def __init__(self, state, name):
        self.state = state
        self.name = name
        self.log_lock = threading.Lock()
        super().__init__(("127.0.0.1", 0), ProxyHandler)


class PlainServer(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = False

    def __init__(self, state):
        self.state = state
        self.log_lock = threading.Lock()
        self.flaky_counts = {}
        self.etags = {}
        super().__init__(("127.0.0.1", 0), Handler)


class TlsServer(PlainServer):
    def __init__(self, state, context):
        self.context = context
        super().__init__(state)

    def finish_request(self, request, client_address):
        # The handshake runs on the request's own thread, never on the
        # accepting one, so a client that stalls cannot block the others.
        try:
            request.settimeout(30)
            tls = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        try:
            self.RequestHandlerClass(tls, client_address, self)
        finally:
            try:
                tls.close()
            except OSError:
                pass


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


# Raised whenever the way the material is made changes, so that older
# material in a build folder is made again.
TLS_MATERIAL_VERSION = "2"


def ensure_tls_material(state):
    folder = os.path.join(state, "tls")
    try:
        with open(os.path.join(folder, "version")) as file:
            if file.read().strip() == TLS_MATERIAL_VERSION:
                return folder
    except OSError:
        pass
    work = folder + ".%d" % os.getpid()
    os.makedirs(work, exist_ok=True)
    # Wine checks the host name against DNS names only, so the address is
    # also written as a DNS name.
    names = "subjectAltName=IP:127.0.0.1,DNS:127.0.0.1,DNS:localhost"
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem",
            "-days", "3650", "-subj", "/CN=Kestrune Hub test authority (tests only)",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=work)
    with open(os.path.join(work, "server.ext"), "w") as ext:
        ext.write(names + "\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\n"
                  "extendedKeyUsage=serverAuth\n")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr",
            "-subj", "/CN=127.0.0.1", cwd=work)
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-out", "server.pem", "-days", "3650", "-extfile", "server.ext", cwd=work)
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "untrusted.key", "-out", "untrusted.pem",
            "-days", "3650", "-subj", "/CN=127.0.0.1", "-addext", names, cwd=work)
    with open(os.path.join(work, "version"), "w") as file:
        file.write(TLS_MATERIAL_VERSION + "\n")
    if os.path.isdir(folder):
        subprocess.run(["rm", "-rf", folder], check=False)
    os.rename(work, folder)
    return folder


def tls_context(folder, name):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(folder, name + ".pem"), os.path.join(folder, name + ".key"))
    return context


def write_atomically(path, text):
    temporary = path + ".tmp"
    with open(temporary, "w") as file:
        file.write(text)
    os.replace(temporary, path)


def serve(state):
    tls = ensure_tls_material(state)
    os.makedirs(files_folder(state), exist_ok=True)
    # Each run's proxies note their requests afresh.
    write_atomically(os.path.join(state, "proxy.log"), "")
    servers = {
        "http": PlainServer(state),
        "https": TlsServer(state, tls_context(tls, "server")),
        "untrusted_https": TlsServer(state, tls_context(tls, "untrusted")),
        "proxy": ProxyServer(state, "proxy"),
        "auth_proxy": ProxyServer(state, "auth_proxy"),
        "refusing_proxy": ProxyServer(state, "refusing_proxy"),
    }
    for server in servers.values():
        threading.Thread(target=server.serve_forever, daemon=True).start()
    stopped = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stopped.set())
    signal.signal(signal.SIGINT, lambda *_: stopped.set())
    write_atomically(os.path.join(state, "pid"), "%d\n" % os.getpid())
    write_atomically(os.path.join(state, "ports"),
                     "".join("%s %d\n" % (name, server.server_address[1]) for name, server in servers.items()))
    stopped.wait()
    for server in servers.values():
        server.shutdown()
        server.server_close()


def our_server_pid(state):
    """The pid of a server this script started for STATE, if it still runs."""
    try:
        with open(os.path.join(state, "pid")) as file:
            pid = int(file.read().strip())
        with open("/proc/%d/cmdline" % pid, "rb") as file:
            command = file.read().split(b"\0")
    except (OSError, ValueError):
        return None
    script = os.path.basename(__file__).encode()
    if any(part.endswith(script) for part in command) and b"serve" in command:
        return pid
    return None


def stop(state):
    pid = our_server_pid(state)
    if pid is not None:
        os.kill(pid, signal.SIGTERM)
        for _ in range(100):
            if our_server_pid(state) != pid:
                break
            time.sleep(0.05)
        else:
            os.kill(pid, signal.SIGKILL)
    for name in ("pid", "ports"):
        try:
            os.remove(os.path.join(state, name))
        except OSError:
            pass
    return 0


def start(state):
    os.makedirs(state, exist_ok=True)
    stop(state)
    ensure_tls_material(state)  # here, so that a failure shows in the test's output
    log = open(os.path.join(state, "server.log"), "ab")
    process = subprocess.Popen([sys.executable, os.path.abspath(__file__), "serve", "--state-dir", state],
                               stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True,
                               close_fds=True)
    ports = os.path.join(state, "ports")
    for _ in range(400):
        if os.path.isfile(ports):
            with open(ports) as file:
                sys.stdout.write(file.read())
            return 0
        if process.poll() is not None:
            break
        time.sleep(0.05)
    sys.stderr.write("the test server did not start; see %s\n" % os.path.join(state, "server.log"))
    return 1


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("command", choices=("start", "stop", "serve"))
    parser.add_argument("--state-dir", required=True)
    arguments = parser.parse_args()
    state = os.path.abspath(arguments.state_dir)
    if arguments.command == "start":
        return start(state)
    if arguments.command == "stop":
        return stop(state)
    serve(state)
    return 0


if __name__ == "__main__":
    sys.exit(main())
