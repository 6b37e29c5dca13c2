#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

The seeds are realistic files of the kinds each reader meets (written here,
none taken from elsewhere), plus a few damaged or hostile variants. Run it
again after changing it; scripts/fuzz copies the seeds into a working corpus
in the build folder, so the fuzzers never write here. Inputs a fuzzer found
that crashed a reader are kept beside the seeds as crash-* files (each also
has a regression test)."""

import io
import os
import zipfile
import shutil

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def settings_line(keys, values):
    return "{" + ",".join('"%s":"%s"' % pair for pair in zip(keys, values)) + "}"


PROJECT_KEYS = ("name", "project_root_path", "expected_engine_version")
ENGINE_KEYS = ("display_name", "editor_exe_path", "engine_version")


def settings_file(projects, engines):
    lines = ["{", '  "schema_version": 1,', '  "projects": [']
    lines += ["    " + settings_line(PROJECT_KEYS, p) + ("," if i + 1 < len(projects) else "")
              for i, p in enumerate(projects)]
    lines += ["  ],", '  "engines": [']
    lines += ["    " + settings_line(ENGINE_KEYS, e) + ("," if i + 1 < len(engines) else "")
              for i, e in enumerate(engines)]
    lines += ["  ]", "}"]
    return "\r\n".join(lines) + "\r\n"


SETTINGS = {
    "empty": settings_file([], []),
    "typical": settings_file(
        [("Space Shooter", r"C:\\Kestrune Projects\\Space Shooter", "4.3"),
         ("Crystal Caves", "D:/Games/Crystal Caves", "4.1"),
         ("Quote \\\"and\\\" tab\\t", r"C:\\Users\\me\\Ünïcödé\\项目", "")],
        [("Bundled Kestrune Editor", r"C:\\Kestrune Hub\\kestrune.editor.exe", "4.3.2-stable"),
         ("kestrune-4.4-beta1", r"C:\\Kestrune Editors\\kestrune-4.4-beta1\\bin\\kestrune.editor.exe",
          "4.4-beta1")]),
    "hand-edited": settings_file(
        [("Edited", r"C:\\a\\b\\c\\d\\e\\f\\g\\h\\i\\j\\k\\l", "4.3\",\"favorite\":true"),
         ("After", r"C:\\x", "4.2")], []).replace('"4.3\\",\\"favorite\\":true"', '"4.3","favorite":true'),
    "spaces-after-colons": '{"projects": [{"name": "A", "project_root_path": "B", "expected_engine_version": ""}]}',
    "escaped-quotes": settings_file([("\\\"" * 40, "\\\\\\\"" * 20, "\\\\")], []),
    "truncated": settings_file([("A", r"C:\\a", "4.3"), ("B", r"C:\\b", "4.3")], [])[:120],
}

PROJECT_FILES = {
    "typical": "; Engine configuration file.\n\nconfig_version=5\n\n[application]\n\n"
               'config/name="Space Shooter"\nrun/main_scene="res://main.tscn"\n'
               'config/features=PackedStringArray("4.3", "Forward Plus")\nconfig/icon="res://icon.svg"\n',
    "crlf-unquoted": "[application]\r\nconfig/name=Demo\r\nconfig/features=PackedStringArray(\"Mobile\", \"2.0\", \"4.3\")\r\n",
    "no-version": '[application]\nconfig/name="Tools"\nconfig/features=PackedStringArray("Forward Plus")\n',
    "empty-name": 'config/name=""\nconfig/features=PackedStringArray("4.2")\n',
    "escaped-name": 'config/name="' + '\\"' * 50 + '"\n',
}

PROJECT_LISTS = {
    "typical": "[C:/Kestrune Projects/Space Shooter]\r\nfavorite=false\r\n\r\n"
               "[C:/Kestrune Projects/Crystal Caves]   \r\nfavorite=true\r\n",
    "noise": "[D:/x] ; note\n[]\n[[nested]]\n  [indented]\n[E:/Ünï]\t\n",
}

VERSION_PY = {
    "typical": 'short_name = "kestrune"\nname = "Kestrune Engine"\nmajor = 4\nminor = 3\npatch = 2\n'
               'status = "stable"\nmodule_config = ""\nwebsite = "https://example.org"\n',
    "beta": "major=4\nminor=4\npatch = 1\npatch = 2\nstatus = \"beta\"\n",
    "missing-minor": "major = 4\npatch = 0\n",
    "huge": "major = 99999999999\nminor = 1\n",
}

MARKERS = {
    "plain": "4.3.1-stable",
    "crlf-second-line": "\r\n4.3\r\n",
    "bom": b"\xef\xbb\xbf4.2.2-stable\r\n",
}


def manifest(releases, pre_releases, archive):
    def channel(items):
        return "[" + ",".join(
            "{" + ",".join(
                '"%s":%s' % (key, value if isinstance(value, str) and value in ("true", "false")
                             else '"%s"' % value)
                for key, value in item) + "}" for item in items) + "]"
    return '{"releases":%s,"pre_releases":%s,"archive":%s}' % (
        channel(releases), channel(pre_releases), channel(archive))


MANIFESTS = {
    "typical": manifest(
        [[("version", "4.3-stable"), ("url", "https:\\/\\/releases.example.org\\/kestrune-4.3.zip"),
          ("sha256", "a" * 64), ("recommended", "true"), ("lts", "false")],
         [("version", "4.2.2-stable"), ("url", "https://releases.example.org/4.2.2.zip"), ("sha256", "b" * 64),
          ("lts", "true")]],
        [[("version", "4.4-beta1"), ("url", "https://releases.example.org/4.4-beta1.zip"), ("sha256", "c" * 64)]],
        [[("version", "3.6"), ("url", "https://releases.example.org/3.6.zip"), ("sha256", "d" * 64)]]),
    "multi-line": '{\n  "releases": [\n    {"version": "4.3"}\n  ],\n  "archive": [{"version":"3.5"}]\n}\n',
    "escapes": '{"releases":[{"version":"4.3 \\"quoted\\" \\\\","url":"\\u00e9","sha256":"\\\\\\"x"}]}',
    "html": "<html><body>Service unavailable</body></html>",
    "nested": '{"releases":[{"version":"1","tags":["a","b"]},{"version":"2"}]}',
}

URLS = {
    "https": "https://releases.kestrune.dev/api/hub/releases",
    "port": "http://127.0.0.1:48765/api/hub/releases?channel=all#top",
    "user": "http://user:secret@host:8080/x",
    "empty-host": "http:///api/hub/releases",
    "content-length": "  12345678901234567890",
}

TEXTS = {
    "ascii": "C:\\Kestrune Projects\\Space Shooter",
    "accents": "Ünïcödé project — 项目 — Жук 😀",
    "invalid": b"\xff\xfe\xc0\xaf\xed\xa0\x80 \xf4\x90\x80\x80",
}

COMMAND_LINES = {
    "launch": '"C:\\Kestrune Editors\\kestrune-4.3\\kestrune.editor.exe" -e --path "D:\\My Games\\x\\\\"',
    "seven-zip": '"C:\\Hub\\7z.exe" x -y "-oD:\\Games\\kestrune-4.2" "C:\\Temp\\kst1A2B.zip"',
    "quotes": 'e.exe "a""b" "" x \\\\\\"c',
}


def zip_files():
    """Small zip files: plain, with a comment, and in the zip64 form."""
    seeds = {}
    for name, zip64, comment in (("plain", False, b""), ("comment", False, b"a comment"), ("zip64", True, b"")):
        buffer = io.BytesIO()
        with zipfile.ZipFile(buffer, "w", compression=zipfile.ZIP_STORED, allowZip64=True) as archive:
            archive.comment = comment
            with archive.open("bin/kestrune.editor.exe", "w", force_zip64=zip64) as member:
                member.write(b"editor")
            archive.writestr("README.txt", "read me")
        seeds[name] = buffer.getvalue()
    return seeds


def install_record(folder, volume, file, version, editor):
    return ('    {"install_folder": "%s", "volume": "%s", "file": "%s", "version": "%s", "editor_exe_path": "%s"}'
            % (folder, volume, file, version, editor))


INSTALL_RECORDS = {
    "empty": '{\n  "schema_version": 1,\n  "installs": []\n}\n',
    "two": '{\n  "schema_version": 1,\n  "installs": [\n' + ",\n".join([
        install_record(r"C:\\Kestrune\\kestrune-4.3-stable", "2891", "562949953421312", "4.3-stable",
                       r"C:\\Kestrune\\kestrune-4.3-stable\\kestrune.editor.exe"),
        install_record("/home/ana/Editors/kestrune-4.3-\\u03b2eta", "64769", "18446744073709551615",
                       "4.3-\\u03b2eta", "/home/ana/Editors/kestrune-4.3-\\u03b2eta/bin/kestrune.editor.exe"),
    ]) + '\n  ]\n}\n',
    "escapes": '{"installs": [' + install_record(
        "/e/\\\"q\\\"\\ud83d\\ude00\\udc80", "1", "2", "4.2 \\u0416", "/e/x\\/y\\t") + ']}',
    "other-fields": '{"later": [1.5e3, null, true, {"a": false}], "installs": [{"install_folder": "/e"}, 7]}',
}

FOLDER_SIZES = {
    "empty": '{\n  "schema_version": 1,\n  "folders": []\n}\n',
    "two": '{\n  "schema_version": 1,\n  "folders": [\n'
           '    {"folder": "C:\\\\Kestrune\\\\kestrune-4.3-stable", "volume": "2891", "file": "562949953421312",'
           ' "modified": "133787616000000000", "size": "412345678"},\n'
           '    {"folder": "/home/ana/Editors/kestrune-4.3-\\u03b2eta", "volume": "64769", "file": "12",'
           ' "modified": "18446744073709551615", "size": "0"}\n  ]\n}\n',
    "wrong-fields": '{"folders": [{"folder": "/e", "size": 4}, 7, {"folder": "", "volume": "1", "file": "2",'
                    ' "modified": "3", "size": "4"}], "later": {"a": [true]}}',
}


def write_corpus(target, seeds):
    folder = os.path.join(ROOT, target)
    if os.path.isdir(folder):
        for name in os.listdir(folder):
            if name.startswith("seed-"):
                os.remove(os.path.join(folder, name))
    os.makedirs(folder, exist_ok=True)
    for name, text in seeds.items():
        data = text if isinstance(text, bytes) else text.encode("utf-8")
        with open(os.path.join(folder, "seed-" + name), "wb") as file:
            file.write(data)


def main():
    version_texts = {"plain": "4.3", "status": "editor 4.3.1-stable", "space": "4.2 beta3",
                     "zeros": "04.010.00", "dot-status": "editor_4.2.2.stable", "digits": "1" * 300 + ".x",
                     "late": "4-stable 3.1"}
    write_corpus("engine_version", version_texts)
    write_corpus("differential_version", version_texts)
    write_corpus("settings_reader", SETTINGS)
    # The comparison skips inputs of more than 16 backslashes (the engine's
    # work doubles with each): these variants stay under that.
    write_corpus("differential_settings", dict(SETTINGS, **{
        "hand-edited-short": settings_file([("Edited", r"C:\\a\\b\\c\\d", "4.3"), ("After", "x", "")], [])
        .replace('"4.3"}', '"4.3","favorite":true}'),
        "escaped-quotes-short": settings_file([("\\\"" * 3 + "\\\\\"", "\\\\", "\\")], []),
        "unquoted-version": settings_file([("A", r"C:\\a\\b", "x")], []).replace('"x"', "4.2"),
    }))
    write_corpus("settings_roundtrip", {"texts": "Demo\x00C:\\Games\\Demo\x004.3\x00" * 3})
    write_corpus("project_file_reader", PROJECT_FILES)
    write_corpus("project_list_reader", PROJECT_LISTS)
    write_corpus("version_py", VERSION_PY)
    write_corpus("version_marker", MARKERS)
    write_corpus("install_records", INSTALL_RECORDS)
    write_corpus("folder_sizes", FOLDER_SIZES)
    write_corpus("manifest", MANIFESTS)
    # The first byte of a differential manifest input picks the key.
    write_corpus("differential_manifest", {name + "-" + str(key): bytes([key]) + text.encode()
                                           for name, text in MANIFESTS.items() for key in (0, 3, 7)})
    write_corpus("json_document", dict(MANIFESTS, **{
        "duplicates": '{"a":1,"b":[true,false,null],"a":"second"}',
        "numbers": "[0,-0,1.5e+10,12345678901234567890123,-2.25E-3]",
        "surrogates": '["\\ud83d\\ude00","\\u00e9\\u0000",{"":{}}]',
        "deep": "[" * 64 + "]" * 64,
    }))
    # Bytes that steer the writer of manifests both readers read.
    write_corpus("differential_manifest_json", {
        "channels": bytes([0, 3, 2, 1, 0, 4, 2, 1, 3, 1, 5, 0, 1, 1, 2, 1, 2, 4, 7, 9, 1, 1, 2, 3, 2, 2]),
        "strings": bytes(range(0, 256, 3)),
        "flags": bytes([2, 4, 1, 3, 5, 1, 1, 2, 1, 4, 1, 1]) * 8,
    })
    write_corpus("url", URLS)
    digest = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"
    write_corpus("checksum_file", {
        "gnu": digest + "  kestrune-4.3-stable.zip\n",
        "binary": digest.upper() + " *kestrune-4.3-stable.zip\r\n",
        "bare": "\ufeff" + digest,
        "bsd": "SHA256 (kestrune 4.3 (final).zip) = " + digest + "\n",
        "prefixed": "sha256:" + digest,
        "two-lines": digest + "  a.zip\n" + digest + "  b.zip\n",
    })
    # The point of RFC 6979's P-256 example key; the signature bytes are any.
    point_text = "kestrune-ecdsa-p256:BGD+1LolWp0xyWHrdMY1bWjASbiSO2H6bOZpYi5g8p+2eQP+EAi4vJmkGunpVii8ZPLxsgwtfp9Rd6PClNRGIpk="
    write_corpus("feed_public_key", {
        "bare": point_text,
        "lf": point_text + "\n",
        "crlf": point_text + "\r\n",
        "compressed": "kestrune-ecdsa-p256:A2D+1LolWp0xyWHrdMY1bWjASbiSO2H6bOZpYi5g8p+2",
        "no-prefix": point_text.split(":")[1],
    })
    # The same example's private scalar beside its point, and beside a
    # scalar that is not its own.
    private_lines = ["kestrune-feed-private-key 1", "private ya+p2EW6dRZrXCFXZ7HWk05Qw9s26JsSe4piKxIPZyE=",
                     "public " + point_text]
    write_corpus("feed_private_key_file", {
        "lf": "\n".join(private_lines) + "\n",
        "crlf": "\r\n".join(private_lines) + "\r\n",
        "other-scalar": "\n".join(private_lines).replace("ya+p", "yb+p") + "\n",
        "no-final-line-end": "\n".join(private_lines),
        "version-2": "\n".join(private_lines).replace(" 1", " 2", 1) + "\n",
        "public-only": point_text + "\n",
    })
    signature_lines = ["kestrune-feed-signature 1", "key b18b86ce1389e46d",
                       "signature " + "WlpaWlpa" * 10 + "WlpaWg=="]
    write_corpus("feed_signature_file", {
        "lf": "\n".join(signature_lines) + "\n",
        "crlf": "\r\n".join(signature_lines) + "\r\n",
        "no-final-line-end": "\n".join(signature_lines),
        "version-2": "\n".join(signature_lines).replace(" 1", " 2", 1) + "\n",
        "html": "<html><body>Not found</body></html>\n",
    })
    write_corpus("manifest_security", {
        "signed": '{"sequence": 42, "expires": "2027-01-31T00:00:00Z", "keys": ["' + point_text +
                  '"], "releases": [{"version": "4.3-stable", "url": "files/4.3.zip"}]}',
        "offset-time": "2027-01-31T01:30:00.125+01:30",
        "leap-day": "2024-02-29T23:59:60Z",
        "bad-members": '{"sequence": -1, "expires": 5, "keys": "k"}',
        "relative-url": "../../files/./a/../editor.zip?x=1#y",
    })
    write_corpus("feed_trust_file", {
        "two-origins": '{"origins": [{"origin": "https://Feeds.Studio.test/k/", "trustedKeys": ["' +
                       point_text + '"], "manifestKeys": [], "signed": true, "highestSequence": 18446744073709551615},'
                       ' {"origin": "http://127.0.0.1:8080", "signed": false}]}\n',
        "empty": '{"origins": []}',
        "damaged": '{"origins": [{"origin": "x", "signed": tru',
    })
    write_corpus("text", TEXTS)
    write_corpus("command_line", COMMAND_LINES)
    write_corpus("zip_directory", zip_files())
    # A zero first byte keeps the right tag; then UTF-32 text, as wchar_t is
    # natively.
    write_corpus("handed_over_path", {
        "folder": b"\x00\x00\x00\x00" + "/home/ana/Games/Space Cat".encode("utf-32-le"),
        "project-file": b"\x00\x00\x00\x00" + "/home/ana/Games/ü/project.godot".encode("utf-32-le"),
        "editor": b"\x00\x00\x00\x00" + "kestrune.editor.exe".encode("utf-32-le"),
    })


if __name__ == "__main__":
    main()
