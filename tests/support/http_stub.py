#!/usr/bin/env python3
"""A small HTTP server on 127.0.0.1 for the update and Telegram tests.

It serves the files below --dir. Path segments that start with "~" select a behaviour and are
dropped before the file is looked up, so a test picks a behaviour through its base URL:

  ~status=N      answer status N; the body is the file when it exists, else a short JSON text
                 that echoes the request path
  ~stall         read the request and never answer
  ~stallbody=N   announce the whole length, send N bytes, then never go on
  ~cut=N         announce the whole length, send N bytes, then close the connection
  ~nolen         send no Content-Length; the body ends when the connection closes
  ~chunked       send the body in chunked transfer encoding
  ~redirect      answer 302 with the same path without this segment
  ~big=N         the body is the file (or "MZ" when there is none) padded with zero bytes to N bytes
  ~drop          read the request and close the connection without an answer
  ~collector     a stand-in of velqor-collect's enrollment and reports (see Collector below)

Every POST is appended as one JSON line to DIR/posts.jsonl before it is answered, and every GET's
path as one line to DIR/gets.log. A POST to a path that names no behaviour gets 200 with
{"ok":true}, except that a sendMessage in HTML mode whose text Telegram would refuse (broken or
unknown tags, a bare "<" or "&", an unknown entity, bytes that are no UTF-8, more than 4096
characters) gets 400, as Telegram answers it; its record then carries the reason.

A multipart/form-data POST is parsed strictly (CRLF delimiters, a boundary found in no part, a name
on every part): its plain fields go to the record's "fields", its one file part to "file" (name,
filename, content_type, bytes, and "png": "ok WIDTHxHEIGHT" or why the bytes are no valid PNG) and
its bytes to DIR/photo-N.png. A sendPhoto without chat_id, without a photo part or whose photo is no
valid PNG gets 400 with the reason in the record.

The first line on stdout is the listening port; the second is a port on 127.0.0.1 that was free a
moment ago and has no listener (for "connection refused" tests).
"""

import argparse
import json
import re
import os
import socket
import sys
import threading
import struct
import urllib.parse
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

BLOCK = 1 << 20
TELEGRAM_TAGS = {"b", "strong", "i", "em", "u", "ins", "s", "strike", "del", "span", "tg-spoiler", "a",
                 "tg-emoji", "code", "pre", "blockquote"}
TELEGRAM_ENTITY = re.compile(r"&(lt|gt|amp|quot|#[0-9]+|#x[0-9a-fA-F]+);")
TAG = re.compile(r"<(/?)([a-zA-Z-]+)(\s[^<>]*)?>")


def telegram_html_problem(text):
    """Why Telegram's HTML mode would refuse the text, or None."""
    stack, plain, i = [], 0, 0
    while i < len(text):
        c = text[i]
        if c == "<":
            m = TAG.match(text, i)
            if not m or m.group(2).lower() not in TELEGRAM_TAGS:
                return "can't parse entities: unsupported start tag at byte offset %d" % i
            name = m.group(2).lower()
            if m.group(1):
                if not stack or stack[-1] != name:
                    return "can't parse entities: can't find end tag corresponding to start tag \"%s\"" % name
                stack.pop()
            else:
                stack.append(name)
            i = m.end()
            continue
        if c == "&":
            m = TELEGRAM_ENTITY.match(text, i)
            if not m:
                return "can't parse entities: unsupported entity at offset %d" % i
            plain += 1
            i = m.end()
            continue
        plain += 1
        i += 1
    if stack:
        return "can't parse entities: can't find end tag corresponding to start tag \"%s\"" % stack[-1]
    if plain > 4096:
        return "message is too long"
    return None
PNG_CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


def png_problem(data):
    """("ok WIDTHxHEIGHT", None) for a valid 8-bit PNG, else (None, why): chunks and their CRCs,
    IHDR first, IEND last, and IDAT inflating to height rows of one filter byte and width pixels."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return None, "no PNG signature"
    i, chunks = 8, []
    while i + 12 <= len(data):
        n, kind = struct.unpack(">I4s", data[i : i + 8])
        body = data[i + 8 : i + 8 + n]
        if len(body) != n or i + 12 + n > len(data):
            return None, "chunk %r runs past the end" % kind
        (crc,) = struct.unpack(">I", data[i + 8 + n : i + 12 + n])
        if zlib.crc32(kind + body) != crc:
            return None, "bad CRC in chunk %r" % kind
        chunks.append((kind, body))
        i += 12 + n
    if i != len(data) or not chunks or chunks[0][0] != b"IHDR" or chunks[-1][0] != b"IEND":
        return None, "IHDR first and IEND last, nothing after"
    width, height, depth, colour = struct.unpack(">IIBB", chunks[0][1][:10])
    if depth != 8 or colour not in PNG_CHANNELS:
        return None, "unexpected depth %d or colour type %d" % (depth, colour)
    try:
        raw = zlib.decompress(b"".join(b for k, b in chunks if k == b"IDAT"))
    except zlib.error as e:
        return None, "IDAT does not inflate: %s" % e
    want = height * (1 + width * PNG_CHANNELS[colour])
    if len(raw) != want:
        return None, "IDAT inflates to %d bytes, not %d" % (len(raw), want)
    return "ok %dx%d" % (width, height), None


def parse_multipart(content_type, raw):
    """(fields, files) of a multipart/form-data body, or raises ValueError saying what is wrong."""
    m = re.search(r'boundary=("?)([^";]+)\1', content_type)
    if not m:
        raise ValueError("no boundary")
    delim = b"--" + m.group(2).encode()
    if not raw.startswith(delim + b"\r\n"):
        raise ValueError("the body does not start with the boundary")
    end = raw.find(b"\r\n" + delim + b"--\r\n")
    if end < 0 or raw[end + len(delim) + 6 :]:
        raise ValueError("no closing boundary at the end")
    fields, files = {}, []
    for piece in raw[len(delim) + 2 : end].split(b"\r\n" + delim + b"\r\n"):
        head, sep, body = piece.partition(b"\r\n\r\n")
        if not sep:
            raise ValueError("a part without a blank line after its headers")
        headers = {}
        for line in head.decode("utf-8").split("\r\n"):
            key, _, value = line.partition(":")
            headers[key.strip().lower()] = value.strip()
        disp = headers.get("content-disposition", "")
        name = re.search(r'(?:^|;)\s*name="([^"]*)"', disp)
        if not disp.startswith("form-data") or not name:
            raise ValueError("a part without a form-data name")
        filename = re.search(r'filename="([^"]*)"', disp)
        if filename:
            files.append({"name": name.group(1), "filename": filename.group(1),
                          "content_type": headers.get("content-type", ""), "data": body})
        else:
            fields[name.group(1)] = body.decode("utf-8")
    return fields, files


FOREVER = threading.Event()  # never set: stalled answers wait on it until the server is stopped

TOKEN = re.compile(r"^[0-9a-f]{64}$")


class Collector:
    """velqor-collect's two endpoints for the programs, as the collector answers them, below ~collector:

      POST .../v1/enroll   Bearer: a key listed in DIR/enroll-keys (one a line); a JSON object of at
                           most 8 KiB whose program, version and reporter are strings when present.
                           201 {"token": 64 hex digits}, a new token appended to DIR/collector-tokens;
                           401 with WWW-Authenticate for an unknown key; 400 for another body.
      POST .../v1/reports  Bearer: a token of DIR/collector-tokens; 201, or 200 for an id it has had.
                           401 with WWW-Authenticate for an unknown token.
    A test revokes a token by rewriting DIR/collector-tokens."""

    lock = threading.Lock()
    seen = set()

    def __init__(self, root):
        self.root = root

    def listed(self, name):
        try:
            with open(os.path.join(self.root, name), encoding="utf-8") as f:
                return {line.strip() for line in f if line.strip()}
        except FileNotFoundError:
            return set()

    def answer(self, rest, authorization, raw):
        """(status, headers, body) of one POST."""
        secret = authorization[7:].strip() if authorization[:7].lower() == "bearer " else ""
        unknown = (401, {"WWW-Authenticate": 'Bearer realm="velqor-collect", error="invalid_token"'})
        if rest[-2:] == ["v1", "enroll"]:
            if secret not in self.listed("enroll-keys"):
                return unknown + (b"unknown enrollment key\n",)
            try:
                body = json.loads(raw.decode("utf-8")) if len(raw) <= 8192 else None
            except (UnicodeDecodeError, ValueError):
                body = None
            if not isinstance(body, dict) or any(
                    k in body and not isinstance(body[k], str) for k in ("program", "version", "reporter")):
                return 400, {}, b"not an enrollment: a JSON object of at most 8 KiB\n"
            token = os.urandom(32).hex()
            with self.lock:
                with open(os.path.join(self.root, "collector-tokens"), "a", encoding="utf-8") as f:
                    f.write(token + "\n")
            return 201, {"Content-Type": "application/json"}, json.dumps({"token": token}).encode()
        if rest[-2:] == ["v1", "reports"]:
            if not TOKEN.match(secret) or secret not in self.listed("collector-tokens"):
                return unknown + (b"unknown token\n",)
            try:
                report = json.loads(raw.decode("utf-8"))
            except (UnicodeDecodeError, ValueError):
                return 400, {}, b"not JSON\n"
            with self.lock:
                again = report.get("id") in self.seen if isinstance(report, dict) else False
                if isinstance(report, dict):
                    self.seen.add(report.get("id"))
            return (200 if again else 201), {"Content-Type": "application/json"}, b'{"stored": true}'
        return 404, {}, b"404 page not found\n"


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root = "."
    posts_lock = threading.Lock()

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass

    def split_path(self):
        path = urllib.parse.urlsplit(self.path).path
        mods, rest = {}, []
        for seg in path.split("/"):
            if seg.startswith("~"):
                name, _, value = seg[1:].partition("=")
                mods[name] = value
            elif seg:
                rest.append(seg)
        return mods, rest

    def file_body(self, rest):
        full = os.path.realpath(os.path.join(self.root, *rest)) if rest else None
        if full and full.startswith(os.path.realpath(self.root) + os.sep) and os.path.isfile(full):
            with open(full, "rb") as f:
                return f.read()
        return None

    def do_GET(self):
        with self.posts_lock:
            with open(os.path.join(self.root, "gets.log"), "a", encoding="utf-8") as f:
                f.write(urllib.parse.urlsplit(self.path).path + "\n")
        self.answer(b"")

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(length) if length else b""
        text = raw.decode("utf-8", "replace")
        path = urllib.parse.urlsplit(self.path).path
        content_type = self.headers.get("Content-Type", "")
        fields = dict(urllib.parse.parse_qsl(text, keep_blank_values=True))
        record = {
            "path": path,
            "content_type": content_type,
            "authorization": self.headers.get("Authorization", ""),
            "body": text,
            "fields": fields,
        }
        if content_type.startswith("multipart/form-data"):
            record["body"] = ""
            self.multipart(record, content_type, raw)
        if path.endswith("/sendMessage") and fields.get("parse_mode") == "HTML":
            try:
                strict = dict(urllib.parse.parse_qsl(text, keep_blank_values=True, errors="strict"))
                problem = telegram_html_problem(strict.get("text", ""))
            except UnicodeDecodeError:
                problem = "strings must be encoded in UTF-8"
            if problem:
                record["refused"] = problem
        with self.posts_lock:
            with open(os.path.join(self.root, "posts.jsonl"), "a", encoding="utf-8") as f:
                f.write(json.dumps(record) + "\n")
        if "refused" in record:
            body = json.dumps({"ok": False, "error_code": 400,
                               "description": "Bad Request: " + record["refused"]}).encode()
            self.close_connection = True
            self.send_stream(400, [body], len(body), {})
            return
        mods, rest = self.split_path()
        if "collector" in mods:
            status, headers, body = Collector(self.root).answer(rest, record["authorization"], raw)
            self.close_connection = True
            self.send_response(status)
            for k, v in headers.items():
                self.send_header(k, v)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body)
            return
        self.answer(raw)

    photos = 0

    def multipart(self, record, content_type, raw):
        try:
            fields, files = parse_multipart(content_type, raw)
        except (ValueError, UnicodeDecodeError) as e:
            record["fields"] = {}
            record["refused"] = "multipart: %s" % e
            return
        record["fields"] = fields
        if files:
            f = files[0]
            with self.posts_lock:
                Handler.photos += 1
                saved = os.path.join(self.root, "photo-%d.png" % Handler.photos)
            with open(saved, "wb") as out:
                out.write(f["data"])
            ok, problem = png_problem(f["data"])
            record["file"] = {"name": f["name"], "filename": f["filename"], "content_type": f["content_type"],
                              "bytes": str(len(f["data"])), "png": ok or problem, "saved": saved}
        if record["path"].endswith("/sendPhoto"):
            if "chat_id" not in fields:
                record["refused"] = "chat_id is empty"
            elif not files or files[0]["name"] != "photo" or len(files) != 1:
                record["refused"] = "there is no photo in the request"
            elif not record["file"]["png"].startswith("ok "):
                record["refused"] = "IMAGE_PROCESS_FAILED: " + record["file"]["png"]

    def answer(self, posted):
        mods, rest = self.split_path()
        self.close_connection = True
        if "stall" in mods:
            FOREVER.wait()
            return
        if "drop" in mods:
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        if "redirect" in mods:
            kept = ["~%s=%s" % (k, v) if v else "~" + k for k, v in mods.items() if k != "redirect"]
            target = "/" + "/".join(kept + rest)
            self.send_response(302)
            self.send_header("Location", target)
            self.send_header("Content-Length", "0")
            self.send_header("Connection", "close")
            self.end_headers()
            return
        body = self.file_body(rest)
        status = int(mods["status"]) if "status" in mods else 200
        if "big" in mods:
            size = int(mods["big"])
            head = body if body is not None else b"MZ"
            self.send_stream(status, [head[:size]], size, mods, padded_to=size)
            return
        if body is None:
            if "status" in mods:
                # Surrounding white space to trim, and the request path echoed back the way a
                # careless server might, so tests can check what the client lets through.
                path = urllib.parse.urlsplit(self.path).path.encode()
                body = b'  \n {"ok":false,"error_code":%d,"description":"Bad Request: stub refusal of %s"} \r\n' % (status, path)
            elif self.command == "POST":
                body = b'{"ok":true,"result":{}}'
            else:
                status, body = 404, b"404 page not found\n"
        self.send_stream(status, [body], len(body), mods)

    def send_stream(self, status, pieces, total, mods, padded_to=None):
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Connection", "close")
        chunked = "chunked" in mods
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        elif "nolen" not in mods:
            self.send_header("Content-Length", str(total))
        self.end_headers()
        limit = total
        if "cut" in mods:
            limit = min(total, int(mods["cut"]))
        if "stallbody" in mods:
            limit = min(total, int(mods["stallbody"]))
        sent = 0
        try:
            for piece in self.pieces(pieces, padded_to):
                piece = piece[: limit - sent]
                if not piece:
                    break
                if chunked:
                    self.wfile.write(b"%x\r\n" % len(piece) + piece + b"\r\n")
                else:
                    self.wfile.write(piece)
                sent += len(piece)
            self.wfile.flush()
            if "stallbody" in mods:
                FOREVER.wait()
            if chunked and sent == total:
                self.wfile.write(b"0\r\n\r\n")
        except (BrokenPipeError, ConnectionResetError):
            pass

    @staticmethod
    def pieces(pieces, padded_to):
        done = 0
        for p in pieces:
            for i in range(0, len(p), BLOCK):
                yield p[i : i + BLOCK]
            done += len(p)
        if padded_to is not None:
            zeros = bytes(BLOCK)
            while done < padded_to:
                n = min(BLOCK, padded_to - done)
                yield zeros[:n]
                done += n


def closed_port():
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--dir", required=True)
    ap.add_argument("--port", type=int, default=0, help="fixed port (inside a test's own namespace)")
    args = ap.parse_args()
    os.makedirs(args.dir, exist_ok=True)
    Handler.root = args.dir
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    print(closed_port(), flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    sys.exit(0)


if __name__ == "__main__":
    main()
