#!/usr/bin/env python3
"""Fake Kaixin001 API: request token (with "scope"), the login page (allow, refuse, or a page showing a
six-digit code), access token, users/me.json and records/add.json. Every request must carry a valid OAuth
1.0 signature (checked by oauthlib): GETs in the "Authorization" header, the record's POST in its multipart
body. A failed check answers 401 with {"error_code", "error"}. The state (see oauthpeer.py) also holds
scopes (the scope each request token was asked with), access_reply_names (whether the access-token reply
names the user: "screen_name", "user_id" or neither) and records: content, save_to_album, pic_name,
pic_content_type, pic_base64, uid.
"""

import base64
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import oauthpeer  # noqa: E402
from peerlib import json_reply  # noqa: E402

INITIAL_STATE = {
    "consumer_key": "0123456789abcdef0123456789abcdef",
    "consumer_secret": "fedcba9876543210fedcba9876543210",
    "accounts": {"kxtester": {"password": "secret 密码", "uid": 3001}},
    "users": {"3001": {"uid": 3001, "name": "开心测试", "gender": 1, "logo50": ""}},
    "request_tokens": {},
    "tokens": {"token-3001": {"secret": "tokensecret-3001", "uid": 3001}},
    "next_verifier": None,
    "code_page": False,
    "refusals": [],
    "scopes": [],
    "access_reply_names": "screen_name",
    "records": [],
}


class KaixinPeer(oauthpeer.OAuthPeer):
    def error(self, req, status, code, text):
        return json_reply({"request": req.path, "error_code": str(code), "error": text}, status)

    def request_token(self, req):
        with self.lock:
            self.state["scopes"].append(req.arg("scope"))
        if not req.arg("scope"):
            return self.error(req, 400, 40021, "scope missing")
        return super().request_token(req)

    def access_token_reply(self, token, secret, uid):
        reply = "oauth_token=%s&oauth_token_secret=%s" % (token, secret)
        names = self.state.get("access_reply_names")
        if names == "screen_name":
            reply += "&user_id=%d&screen_name=%s" % (uid, "kxtester")
        elif names == "user_id":
            reply += "&user_id=%d" % uid
        return reply


peer = KaixinPeer("Kaixin001 peer", INITIAL_STATE, {
    "request_token": "/oauth/request_token",
    "authorize": "/oauth/authorize",
    "access_token": "/oauth/access_token",
    "refused": "/oauth/denied",
})


@peer.route("GET", "/users/me.json")
def me(req):
    uid, refusal = peer.authorized(req)
    if refusal:
        return refusal
    return json_reply(peer.profile(uid))


@peer.route("POST", "/records/add.json")
def add_record(req):
    uid, refusal = peer.authorized(req)
    if refusal:
        return refusal
    if req.query:
        return peer.error(req, 400, 40030, "the record's fields belong in the body")
    content = req.arg("content")
    if content is None:
        return peer.error(req, 400, 40031, "content missing")
    pic = peer.gif_part(req, "pic")
    with peer.lock:
        rid = 90000 + len(peer.state["records"])
        peer.state["records"].append({
            "rid": rid, "uid": uid, "content": content, "save_to_album": req.arg("save_to_album"),
            "pic_name": pic["filename"] if pic else None, "pic_content_type": pic["content_type"] if pic else None,
            "pic_base64": base64.b64encode(pic["data"]).decode("ascii") if pic else "",
        })
    return json_reply({"rid": rid})


if __name__ == "__main__":
    peer.run()
