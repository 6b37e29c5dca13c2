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
import hashlib
import http.server
import json
import os
import random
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
    # One line per channel array: the Hub reads compact, flat objects.
    body = json.dumps(manifest, separators=(",", ":")).encode("ascii")

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            if self.path == "/api/hub/releases":
                self.send_bytes(body, "application/json")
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
