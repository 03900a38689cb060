#!/usr/bin/env python3
"""Fake maker's web site: the ad server of the share screen's banner and the GIF-making tutorial page.

GET /ad?unit=<id>      one ad as JSON {"image": address, "link": address}; 404 with an error body for a unit
                       the state does not know, 400 without a unit
GET /ads/<n>.png       the ad's 468 x 60 picture
GET /tutorial.html     the tutorial page (it links to /tutorial/step2.html)
State: units (unit -> {"image": n, "link": address}).
"""

import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import peerlib  # noqa: E402
from peerlib import Reply, json_reply  # noqa: E402

INITIAL_STATE = {
    "units": {"banner-test-unit": {"image": 1, "link": "https://ads.example.com/landing?id=1"}},
}

TUTORIAL = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>GIF-Making tutorial</title>
<style>body { margin: 0; font: 15px sans-serif; background: #fff; color: #222; }
h1 { font-size: 20px; margin: 12px; } p { margin: 12px; }</style></head>
<body><h1>Make a GIF in three steps</h1>
<p>1. Shoot up to twenty frames.</p><p>2. Pick an effect and a speed.</p><p>3. Share it.</p>
<p><a id="next" href="/tutorial/step2.html">Next</a></p></body></html>
"""


def png(width, height, rgb):
    raw = b"".join(b"\x00" + bytes(rgb) * width for _ in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


peer = peerlib.Peer("Ad and tutorial peer", INITIAL_STATE)


@peer.route("GET", "/ad")
def ad(req):
    unit = req.arg("unit")
    if not unit:
        return json_reply({"error": "unit missing"}, 400)
    with peer.lock:
        entry = peer.state["units"].get(unit)
    if entry is None:
        return json_reply({"error": "no ads for this unit"}, 404)
    base = "http://127.0.0.1:%d" % peer.port
    return json_reply({"image": "%s/ads/%d.png" % (base, entry["image"]), "link": entry["link"]})


@peer.route("GET", r"/ads/(\d+)\.png")
def ad_picture(req, n):
    return Reply(200, png(468, 60, (200, 60 + int(n) * 40 % 180, 40)), "image/png")


@peer.route("GET", "/tutorial.html")
def tutorial(req):
    return Reply(200, TUTORIAL, "text/html; charset=utf-8")


if __name__ == "__main__":
    peer.run()
