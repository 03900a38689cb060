"""Harness for the fake network servers that the tests talk to.

A peer listens on 127.0.0.1 on the port given with --port (0: any free port), prints the port as the
first line of its standard output, and exits when its parent process ends (or closes its stdin).
Every request is recorded; routes can be scripted. Control routes (never recorded):

  GET    /__peer/requests   the recorded requests, oldest first, as a JSON array
  DELETE /__peer/requests   forgets them
  POST   /__peer/script     a JSON rule: {"path", "method"?, "status"?, "body"?, "json"?, "content_type"?,
                            "headers"?, "delay"?, "drop"?, "reset"?, "reset_after_bytes"?, "trickle"?,
                            "cut_after_bytes"?, "route_first"?, "times"?}; the next matching requests get
                            this answer instead of the route's ("drop": read the whole request, then close the
                            connection without an answer; "reset": the same with a TCP reset instead of a
                            close; "reset_after_bytes": reset once that many bytes of the body are read, the
                            request recorded with "partial"; "trickle": answer the status, then one blank
                            every that many seconds for good; "cut_after_bytes": answer (the rule's or the
                            route's answer, so the route acts as usual), declaring the whole body's length,
                            but close the connection after that many bytes of the body; "route_first": the
                            route acts as usual (a post is published), then the rule's status, body and
                            headers answer instead of the route's (a redirect after publishing); "delay":
                            seconds to wait first; "times": how many requests, default all)
  POST   /__peer/reset      forgets the rules, the records and the peer's state changes
  GET    /__peer/state      the peer's state as JSON
  POST   /__peer/state      merges a JSON object into the peer's state

A rule's answer that replaces the route's comes from something in front of the network (a gateway, a
front that redirects): such a request has `scripted` set, and the network's own checks remember nothing of
it (a signed request's nonce may come again).

A recorded request is a JSON object: method, path, query (the raw text), query_params ([name, value]
pairs), headers (lower-case names), form ([name, value] pairs of a URL-encoded body), parts (multipart:
name, filename, content_type, size, text or data_base64), body_size, connection (the client's address and
port: requests on one kept-alive connection share it), and whatever the peer adds (e.g. oauth).
"""

import argparse
import base64
import copy
import json
import os
import re
import socket
import struct
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Reply:
    """An answer. With `stream` (an iterable of byte strings) the body is sent piece by piece as the
    iterable yields it, without a Content-Length, and the connection closes after it."""

    def __init__(self, status=200, body=b"", content_type="application/json; charset=utf-8", headers=None,
                 stream=None):
        self.stream = stream
        if isinstance(body, (dict, list)):
            body = json.dumps(body, ensure_ascii=False)
        if isinstance(body, str):
            body = body.encode("utf-8")
        self.status = status
        self.body = body
        self.content_type = content_type
        self.headers = headers or {}


def json_reply(obj, status=200):
    return Reply(status, obj)


class Request:
    """One received request, parsed."""

    def __init__(self, handler, body):
        split = urllib.parse.urlsplit(handler.path)
        self.method = handler.command
        self.path = split.path
        self.query = split.query
        self.query_params = urllib.parse.parse_qsl(split.query, keep_blank_values=True)
        self.headers = {k.lower(): v for k, v in handler.headers.items()}
        self.body = body
        self.content_type = self.headers.get("content-type", "")
        self.form = []
        self.parts = []
        if self.content_type.startswith("application/x-www-form-urlencoded"):
            self.form = urllib.parse.parse_qsl(body.decode("utf-8", "replace"), keep_blank_values=True)
        elif self.content_type.startswith("multipart/form-data"):
            self.parts = parse_multipart(self.content_type, body)
        host = self.headers.get("host", "127.0.0.1")
        self.uri = "http://%s%s" % (host, handler.path)
        self.scripted = False
        self.record = {
            "method": self.method,
            "path": self.path,
            "query": self.query,
            "query_params": self.query_params,
            "headers": self.headers,
            "form": self.form,
            "parts": [part_record(p) for p in self.parts],
            "body_size": len(body),
            "connection": "%s:%d" % handler.client_address[:2],
        }

    def arg(self, name, default=None):
        for k, v in self.query_params + self.form:
            if k == name:
                return v
        for p in self.parts:
            if p["name"] == name and p["filename"] is None:
                return p["data"].decode("utf-8", "replace")
        return default

    def text_fields(self):
        """The form's text fields: URL-encoded pairs, or the multipart parts without a file name."""
        if self.form:
            return list(self.form)
        return [(p["name"], p["data"].decode("utf-8", "replace")) for p in self.parts if p["filename"] is None]


def parse_multipart(content_type, body):
    m = re.search(r'boundary="?([^";]+)"?', content_type)
    if not m:
        return []
    delimiter = b"--" + m.group(1).encode("latin-1")
    parts = []
    for chunk in body.split(delimiter)[1:]:
        if chunk.startswith(b"--"):
            break
        if chunk.startswith(b"\r\n"):
            chunk = chunk[2:]
        head, _, data = chunk.partition(b"\r\n\r\n")
        if data.endswith(b"\r\n"):
            data = data[:-2]
        headers = {}
        for line in head.decode("utf-8", "replace").split("\r\n"):
            if ":" in line:
                k, v = line.split(":", 1)
                headers[k.strip().lower()] = v.strip()
        disposition = headers.get("content-disposition", "")
        name = re.search(r'\bname="([^"]*)"', disposition)
        filename = re.search(r'\bfilename="([^"]*)"', disposition)
        parts.append({
            "name": name.group(1) if name else None,
            "filename": filename.group(1) if filename else None,
            "content_type": headers.get("content-type"),
            "data": data,
        })
    return parts


def part_record(p):
    r = {"name": p["name"], "filename": p["filename"], "content_type": p["content_type"], "size": len(p["data"])}
    if p["filename"] is None:
        r["text"] = p["data"].decode("utf-8", "replace")
    else:
        r["data_base64"] = base64.b64encode(p["data"]).decode("ascii")
    return r


class Peer:
    """A fake server: routes by method and path (a regular expression matched in full)."""

    def __init__(self, name, initial_state=None):
        self.name = name
        self.routes = []
        self.initial_state = initial_state or {}
        self.state = copy.deepcopy(self.initial_state)
        self.rules = []
        self.records = []
        self.lock = threading.RLock()
        self.port = 0

    def route(self, method, pattern):
        def register(fn):
            self.routes.append((method, re.compile(pattern), fn))
            return fn
        return register

    # Hooks for peers.
    def before(self, req):
        """Runs for every recorded request before its answer; may add to req.record."""

    def not_found(self, req):
        return json_reply({"error": "no such route", "path": req.path}, 404)

    def answer(self, req):
        for method, pattern, fn in self.routes:
            m = pattern.fullmatch(req.path)
            if m and (method == req.method or method == "*"):
                return fn(req, *m.groups())
        return self.not_found(req)

    def take_rule(self, method, path):
        with self.lock:
            for rule in self.rules:
                if rule.get("path") != path:
                    continue
                if rule.get("method") and rule["method"] != method:
                    continue
                if rule.get("times") is not None:
                    rule["times"] -= 1
                    if rule["times"] <= 0:
                        self.rules.remove(rule)
                return dict(rule)
        return None

    def reset(self):
        with self.lock:
            self.rules.clear()
            self.records.clear()
            self.state = copy.deepcopy(self.initial_state)

    def control(self, req):
        if req.path == "/__peer/requests":
            if req.method == "DELETE":
                with self.lock:
                    self.records.clear()
                return json_reply({"ok": True})
            with self.lock:
                return json_reply(list(self.records))
        if req.path == "/__peer/script" and req.method == "POST":
            rule = json.loads(req.body or b"{}")
            with self.lock:
                self.rules.append(rule)
            return json_reply({"ok": True})
        if req.path == "/__peer/reset" and req.method == "POST":
            self.reset()
            return json_reply({"ok": True})
        if req.path == "/__peer/state":
            if req.method == "POST":
                with self.lock:
                    self.state.update(json.loads(req.body or b"{}"))
            with self.lock:
                return json_reply(self.state)
        return json_reply({"error": "no such control route"}, 404)

    def run(self, argv=None):
        parser = argparse.ArgumentParser(description=self.name)
        parser.add_argument("--port", type=int, default=0)
        self.add_arguments(parser)
        args = parser.parse_args(argv)
        self.configure(args)
        server = ThreadingHTTPServer(("127.0.0.1", args.port), make_handler(self))
        server.daemon_threads = True
        self.port = server.server_address[1]
        print(self.port, flush=True)
        watch_parent(server)
        server.serve_forever(poll_interval=0.2)

    def add_arguments(self, parser):
        pass

    def configure(self, args):
        pass


def watch_parent(server):
    parent = os.getppid()

    def poll():
        while os.getppid() == parent:
            time.sleep(0.3)
        os._exit(0)

    def read_stdin():
        try:
            while sys.stdin.buffer.read(4096):
                pass
        except (OSError, ValueError):
            pass
        os._exit(0)

    threading.Thread(target=poll, daemon=True).start()
    threading.Thread(target=read_stdin, daemon=True).start()


def make_handler(peer):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        server_version = "MirvoPeer/1.0"

        def log_message(self, *args):
            pass

        def handle_any(self):
            length = int(self.headers.get("Content-Length") or 0)
            path = urllib.parse.urlsplit(self.path).path
            rule = None if path.startswith("/__peer/") else peer.take_rule(self.command, path)
            cut = rule.get("reset_after_bytes") if rule else None
            partial = cut is not None and cut < length
            to_read = cut if partial else length
            body = self.rfile.read(to_read) if to_read else b""
            req = Request(self, body)
            if req.path.startswith("/__peer/"):
                self.send(peer.control(req))
                return
            if partial:
                req.record["partial"] = True
            with peer.lock:
                peer.records.append(req.record)
            if partial:
                self.reset()
                return
            if rule and rule.get("delay"):
                time.sleep(float(rule["delay"]))
            if rule and rule.get("reset"):
                self.reset()
                return
            if rule and rule.get("drop"):
                self.close_connection = True
                try:
                    self.connection.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                return
            scripted_answer = bool(rule) and ("status" in rule or "body" in rule or "json" in rule)
            replaces_route = scripted_answer or bool(rule and rule.get("trickle"))
            req.scripted = replaces_route and not rule.get("route_first")
            peer.before(req)
            if rule and rule.get("trickle"):
                every = float(rule["trickle"])

                def drip():
                    while True:
                        time.sleep(every)
                        yield b" "

                self.send(Reply(rule.get("status", 200), b"", stream=drip()))
                return
            if scripted_answer and rule.get("route_first"):
                try:
                    peer.answer(req)
                except Exception:  # the rule's answer goes out all the same
                    pass
            if scripted_answer:
                body = rule["json"] if "json" in rule else rule.get("body", "")
                reply = Reply(rule.get("status", 200), body,
                              rule.get("content_type", "application/json; charset=utf-8"),
                              rule.get("headers"))
            else:
                try:
                    reply = peer.answer(req)
                except Exception as e:  # a broken route answers 500 instead of hanging the test
                    reply = json_reply({"error": "peer failure: %r" % e}, 500)
            if rule and rule.get("cut_after_bytes") is not None:
                self.send_cut(reply, int(rule["cut_after_bytes"]))
                return
            self.send(reply)

        def reset(self):
            """Ends the connection with a TCP reset, as a crashed server or a middlebox does."""
            self.close_connection = True
            try:
                self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                self.connection.close()
            except OSError:
                pass

        def send_cut(self, reply, size):
            """The status, the headers with the whole body's length, the body's first `size` bytes, then a
            close: a server or middlebox that dies partway through its answer."""
            self.close_connection = True
            try:
                self.send_response(reply.status)
                self.send_header("Content-Type", reply.content_type)
                self.send_header("Content-Length", str(len(reply.body)))
                for k, v in reply.headers.items():
                    self.send_header(k, v)
                self.end_headers()
                self.wfile.write(reply.body[:size])
                self.wfile.flush()
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

        def send(self, reply):
            try:
                self.send_response(reply.status)
                self.send_header("Content-Type", reply.content_type)
                if reply.stream is None:
                    self.send_header("Content-Length", str(len(reply.body)))
                else:
                    self.send_header("Connection", "close")
                    self.close_connection = True
                for k, v in reply.headers.items():
                    self.send_header(k, v)
                self.end_headers()
                if self.command == "HEAD":
                    return
                if reply.stream is None:
                    self.wfile.write(reply.body)
                    return
                for piece in reply.stream:
                    self.wfile.write(piece)
                    self.wfile.flush()
            except (BrokenPipeError, ConnectionResetError):
                self.close_connection = True

        do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = do_PATCH = handle_any

    return Handler
