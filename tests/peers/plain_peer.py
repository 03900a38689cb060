#!/usr/bin/env python3
"""A general-purpose peer for HTTP client tests: /echo answers with the request as recorded,
/status/<code> answers with that status, /challenge answers 401 with a Basic challenge,
/redirect?to=<address> answers 302 to it (?status=<code> for another redirect status),
/big?bytes=<n> streams n bytes without a Content-Length (&declared=1 declares them up front),
/trickle?every=<seconds> sends one byte at that pace for good; any other path answers 200 {"ok": true}."""

import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import peerlib  # noqa: E402
from peerlib import Reply, json_reply  # noqa: E402

peer = peerlib.Peer("plain peer")


@peer.route("*", "/echo")
def echo(req):
    return json_reply(req.record)


@peer.route("*", r"/status/(\d+)")
def status(req, code):
    return Reply(int(code), {"status": int(code)})


@peer.route("*", "/challenge")
def challenge(req):
    return Reply(401, {"error": "login"}, headers={"WWW-Authenticate": 'Basic realm="peer"'})


@peer.route("*", "/redirect")
def redirect(req):
    return Reply(int(req.arg("status", "302")), b"", "text/plain", {"Location": req.arg("to", "/")})


@peer.route("*", "/big")
def big(req):
    size = int(req.arg("bytes", "0"))
    if req.arg("declared"):
        # Declares the size, then sends only the first piece: enough for the client to refuse it.
        return Reply(200, b"", "application/octet-stream", {"Content-Length": str(size)},
                     stream=[b"x" * min(size, 65536)])

    def pieces():
        left = size
        while left > 0:
            n = min(left, 65536)
            left -= n
            yield b"x" * n

    return Reply(200, b"", "application/octet-stream", stream=pieces())


@peer.route("*", "/trickle")
def trickle(req):
    every = float(req.arg("every", "0.2"))

    def drip():
        while True:
            time.sleep(every)
            yield b"x"

    return Reply(200, b"", "application/octet-stream", stream=drip())


def anything(req):
    return json_reply({"ok": True})


peer.not_found = anything

if __name__ == "__main__":
    peer.run()
