#!/usr/bin/env python3
"""Fake Tencent Weibo open API: request token, the login page (allow and refuse), access token, user info
and the post with a picture. Every request must carry a valid OAuth 1.0 signature (checked by oauthlib);
the post's text fields and OAuth fields travel in its multipart body. A failed check answers 401 with
{"ret": 3, "errcode", "msg"} (errcode 3 for an access token it does not know). The state (see oauthpeer.py) also holds posts: content, clientip, format, pic_name,
pic_content_type, pic_base64, uid.
"""

import base64
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import oauthpeer  # noqa: E402
from peerlib import json_reply  # noqa: E402

INITIAL_STATE = {
    "consumer_key": "801234567",
    "consumer_secret": "c0ffee00c0ffee00c0ffee00c0ffee00",
    "accounts": {"qqtester": {"password": "secret 密码", "uid": 2001}},
    "users": {"2001": {"name": "qqtester", "nick": "腾讯测试"}},
    "request_tokens": {},
    "tokens": {"token-2001": {"secret": "tokensecret-2001", "uid": 2001}},
    "next_verifier": None,
    "code_page": False,
    "refusals": [],
    "posts": [],
}


class TencentWeiboPeer(oauthpeer.OAuthPeer):
    def error(self, req, status, code, text):
        # An access token the network does not know is its errcode 3.
        errcode = 3 if text == "token_rejected" else code
        return json_reply({"ret": 3, "errcode": errcode, "msg": text, "data": None}, status)

    def access_token_reply(self, token, secret, uid):
        return "oauth_token=%s&oauth_token_secret=%s&name=%s" % (token, secret, self.profile(uid).get("name", ""))


peer = TencentWeiboPeer("Tencent Weibo peer", INITIAL_STATE, {
    "request_token": "/cgi-bin/request_token",
    "authorize": "/cgi-bin/authorize",
    "access_token": "/cgi-bin/access_token",
    "refused": "/cgi-bin/refused",
})


@peer.route("GET", "/api/user/info")
def user_info(req):
    uid, refusal = peer.authorized(req)
    if refusal:
        return refusal
    if req.arg("format") != "json":
        return peer.error(req, 400, 1, "only format=json is served here")
    return json_reply({"ret": 0, "msg": "ok", "errcode": 0, "data": peer.profile(uid)})


@peer.route("POST", "/api/t/add_pic")
def add_pic(req):
    uid, refusal = peer.authorized(req)
    if refusal:
        return refusal
    pic = peer.gif_part(req, "pic")
    if req.arg("content") is None or req.arg("clientip") is None or pic is None:
        return peer.error(req, 400, 4, "content, clientip and pic are required")
    with peer.lock:
        post_id = str(70000 + len(peer.state["posts"]))
        peer.state["posts"].append({
            "id": post_id, "uid": uid, "content": req.arg("content"), "clientip": req.arg("clientip"),
            "format": req.arg("format"), "pic_name": pic["filename"], "pic_content_type": pic["content_type"],
            "pic_base64": base64.b64encode(pic["data"]).decode("ascii"),
        })
    return json_reply({"ret": 0, "msg": "ok", "errcode": 0, "data": {"id": post_id, "time": int(time.time())}})


if __name__ == "__main__":
    peer.run()
