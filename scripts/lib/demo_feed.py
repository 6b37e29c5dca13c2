#!/usr/bin/env python3
"""A local releases feed for trying the Hub: serves the manifest at
/api/hub/releases and one archive per release, each holding the demo editor
and some sample data.

Usage: demo_feed.py --port PORT --editor PATH --root FOLDER [--rate BYTES]
Archives are plain stored zip files, which every archiver the Hub uses reads.
They are sent at a modest rate (2 MiB a second unless told) so that the
install's progress and its Cancel can be seen, with an ETag and range
support so that a cancelled download continues where it stopped.
"""
import argparse
import base64
import hashlib
import http.server
import json
import os
import random
import subprocess
import time
import zipfile

SAMPLE_DATA_BYTES = 8 << 20

RELEASES = {
    "releases": [
        {"version": "4.3-stable", "recommended": True, "lts": True, "layout": "top"},
        {"version": "4.2.2-stable", "recommended": False, "lts": False, "layout": "bin"},
    ],
    "pre_releases": [
        {"version": "4.4-beta1", "recommended": False, "lts": False, "layout": "nested"},
    ],
    "archive": [
        {"version": "4.1.3-stable", "recommended": False, "lts": True, "layout": "top"},
    ],
}


def editor_member(layout, version):
    if layout == "bin":
        return "bin/kestrune.editor.exe"
    if layout == "nested":
        return "kestrune-%s/kestrune.editor.exe" % version
    return "kestrune.editor.exe"


def build_archives(editor, root):
    os.makedirs(root, exist_ok=True)
    with open(editor, "rb") as source:
        editor_bytes = source.read()
    manifest = {}
    for channel, releases in RELEASES.items():
        entries = []
        for release in releases:
            name = "kestrune-%s.zip" % release["version"]
            path = os.path.join(root, name)
            with zipfile.ZipFile(path, "w", compression=zipfile.ZIP_STORED) as archive:
                archive.writestr(editor_member(release["layout"], release["version"]), editor_bytes)
                archive.writestr("README.txt", "Kestrune editor %s (demo)\r\n" % release["version"])
                # Incompressible, so that the archive is as large as its data.
                sample = random.Random(release["version"]).randbytes(SAMPLE_DATA_BYTES)
                archive.writestr("data/sample-assets.bin", sample)
            with open(path, "rb") as built:
                digest = hashlib.sha256(built.read()).hexdigest()
            entries.append({"version": release["version"], "url": None, "sha256": digest,
                            "recommended": release["recommended"], "lts": release["lts"], "file": name})
        manifest[channel] = entries
    return manifest


def run_openssl(*arguments, data=None):
    return subprocess.run(["openssl", *arguments], input=data, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, check=True).stdout


def demo_key(root):
    """The demo feed's signing key, made once (openssl, P-256) and kept in
    root; returns its PEM path and its public key text as the Hub reads it."""
    path = os.path.join(root, "demo-feed-key.pem")
    if not os.path.isfile(path):
        run_openssl("ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", path)
        os.chmod(path, 0o600)
    # The SubjectPublicKeyInfo of a P-256 key ends with the 65-byte point.
    point = run_openssl("ec", "-in", path, "-pubout", "-outform", "DER")[-65:]
    return path, "kestrune-ecdsa-p256:" + base64.b64encode(point).decode("ascii")


def der_integer(data, at):
    """The unsigned integer at data[at] (tag 2, short length) and where the
    next element starts."""
    length = data[at + 1]
    value = int.from_bytes(data[at + 2:at + 2 + length], "big")
    return value, at + 2 + length


def signature_file(key_path, public_text, body):
    """The feed's signature file for body: openssl signs in DER, the Hub
    reads r || s."""
    der = run_openssl("dgst", "-sha256", "-sign", key_path, data=body)
    r, after = der_integer(der, 2)
    s, _ = der_integer(der, after)
    raw = r.to_bytes(32, "big") + s.to_bytes(32, "big")
    point = base64.b64decode(public_text.split(":", 1)[1])
    key_id = hashlib.sha256(point).hexdigest()[:16]
    return ("kestrune-feed-signature 1\nkey %s\nsignature %s\n"
            % (key_id, base64.b64encode(raw).decode("ascii"))).encode("ascii")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--editor", required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("--rate", type=int, default=2 << 20)
    options = parser.parse_args()

    origin = "http://127.0.0.1:%d" % options.port
    manifest = build_archives(options.editor, options.root)
    for entries in manifest.values():
        for entry in entries:
            entry["url"] = "%s/archives/%s" % (origin, entry.pop("file"))
    # Signed: each start is a newer feed, valid for a week.
    manifest["sequence"] = int(time.time())
    manifest["expires"] = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(time.time() + 7 * 86400))
    # One line per channel array: the Hub reads compact, flat objects.
    body = json.dumps(manifest, separators=(",", ":")).encode("ascii")
    key_path, public_text = demo_key(options.root)
    with open(os.path.join(options.root, "demo-feed-key.pub"), "w") as public_file:
        public_file.write(public_text + "\n")
    signature = signature_file(key_path, public_text, body)

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            if self.path == "/api/hub/releases":
                self.send_bytes(body, "application/json")
                return
            if self.path == "/api/hub/releases.sig":
                self.send_bytes(signature, "text/plain")
                return
            if self.path.startswith("/archives/"):
                name = os.path.basename(self.path)
                path = os.path.join(options.root, name)
                if os.path.isfile(path):
                    self.send_archive(path)
                    return
            self.send_error(404)

        def send_bytes(self, data, content_type):
            self.send_response(200)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def send_archive(self, path):
            with open(path, "rb") as archive:
                data = archive.read()
            etag = '"%s"' % hashlib.sha256(data).hexdigest()[:16]
            first = 0
            wanted = self.headers.get("Range", "")
            condition = self.headers.get("If-Range")
            if (wanted.startswith("bytes=") and wanted.endswith("-") and wanted[6:-1].isdigit()
                    and condition in (None, etag)):
                first = int(wanted[6:-1])
            if first >= len(data) and first > 0:
                self.send_response(416)
                self.send_header("Content-Range", "bytes */%d" % len(data))
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            self.send_response(206 if first > 0 else 200)
            self.send_header("Content-Type", "application/zip")
            self.send_header("ETag", etag)
            self.send_header("Accept-Ranges", "bytes")
            if first > 0:
                self.send_header("Content-Range", "bytes %d-%d/%d" % (first, len(data) - 1, len(data)))
            self.send_header("Content-Length", str(len(data) - first))
            self.end_headers()
            step = max(1, options.rate // 10)
            try:
                for start in range(first, len(data), step):
                    self.wfile.write(data[start:start + step])
                    self.wfile.flush()
                    time.sleep(0.1)
            except (BrokenPipeError, ConnectionResetError):
                pass  # the Hub cancelled

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", options.port), Handler)
    server.serve_forever()


if __name__ == "__main__":
    main()
