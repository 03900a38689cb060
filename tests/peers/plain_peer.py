#!/usr/bin/env python3
"""A general-purpose peer for HTTP client tests: /echo answers with the request as recorded,
/status/<code> answers with that status, /challenge answers 401 with a Basic challenge,
/redirect?to=<address> answers 302 to it; any other path answers 200 {"ok": true}."""

import json
import os
import sys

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
    return Reply(302, b"", "text/plain", {"Location": req.arg("to", "/")})


def anything(req):
    return json_reply({"ok": True})


peer.not_found = anything

if __name__ == "__main__":
    peer.run()
