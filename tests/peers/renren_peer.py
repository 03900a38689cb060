#!/usr/bin/env python3
"""Fake Renren: the OAuth 2 login page (allow, refuse) that sends the browser back with the token, or the
refusal, in the fragment and the client's "state" echoed, the session-key route, and "restserver.do", which checks "sig" with its own MD5 (the text fields
as key=value sorted by key without regard to case, then the session secret) and serves users.getInfo,
photos.upload, friends.getFriends and friends.search. Errors answer as the network does: status 200 with
{"error_code", "error_msg"}.

State (GET/POST /__peer/state): api_key, accounts (login -> password, uid), tokens (access token -> uid),
sessions (session key -> secret, uid, expired), expires_in (the lifetime the page gives), users, friends
(uid -> list), photos (what was uploaded: caption, aid, pic_name, pic_content_type, pic_base64, uid).
"""

import base64
import hashlib
import html
import os
import secrets
import sys
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import peerlib  # noqa: E402
from peerlib import Reply, json_reply  # noqa: E402


def friend(i):
    return {"id": 500000 + i, "name": "好友%03d" % i if i % 40 else "", "sex": i % 2,
            "headurl": "http://hdn.example/head/%d.jpg" % i, "tinyurl": "http://hdn.example/tiny/%d.jpg" % i}


INITIAL_STATE = {
    "api_key": "0123456789abcdef0123456789abcdef",
    "accounts": {"rrtester": {"password": "secret 密码", "uid": 4001}},
    "tokens": {},
    "sessions": {"session-4001": {"secret": "sessionsecret-4001", "uid": 4001, "expired": False}},
    "expires_in": 2592000,
    "users": {"4001": {"uid": 4001, "name": "人人测试", "sex": 1}},
    "friends": {"4001": [friend(i) for i in range(1, 131)] + [{"id": 500999, "name": "张三", "sex": 1,
                                                               "headurl": "", "tinyurl": ""}]},
    "photos": [],
}


def signature(fields, secret):
    pairs = sorted(((k, v) for k, v in fields if k != "sig"), key=lambda kv: kv[0].lower())
    text = "".join("%s=%s" % (k, v) for k, v in pairs) + secret
    return hashlib.md5(text.encode("utf-8")).hexdigest()


class RenrenPeer(peerlib.Peer):
    def rest_error(self, code, text):
        return json_reply({"error_code": code, "error_msg": text, "request_args": []})


peer = RenrenPeer("Renren peer", INITIAL_STATE)


def login_page(query, message=""):
    hidden = "".join('<input type="hidden" name="%s" value="%s">' % (html.escape(k, True), html.escape(v, True))
                     for k, v in query)
    note = "<p class='error'>%s</p>" % html.escape(message) if message else ""
    page = """<!DOCTYPE html><html><head><meta charset="utf-8"><title>Renren login</title></head><body>
<h1>Log in to Renren</h1>%s<form id="login" method="post" action="/oauth/authorize">%s
<label>Account <input id="account" name="account" type="text"></label>
<label>Password <input id="password" name="password" type="password"></label>
<button id="allow" type="submit" name="allow" value="1">Allow</button>
<button id="refuse" type="submit" name="refuse" value="1">Refuse</button>
</form></body></html>""" % (note, hidden)
    return Reply(200, page, "text/html; charset=utf-8")


@peer.route("GET", "/oauth/authorize")
def authorize_page(req):
    if req.arg("client_id") != peer.state["api_key"] or req.arg("response_type") != "token":
        return Reply(400, "<html><body><h1>invalid_client</h1></body></html>", "text/html; charset=utf-8")
    keep = [(k, v) for k, v in req.query_params if k in ("client_id", "redirect_uri", "scope", "state")]
    return login_page(keep)


def back_to_client(redirect, pairs, state):
    """The answer of the token flow goes back in the fragment, with the client's state as it sent it."""
    if state is not None:
        pairs = pairs + [("state", state)]
    return Reply(302, b"", "text/html", {"Location": redirect + "#" + urllib.parse.urlencode(pairs)})


@peer.route("POST", "/oauth/authorize")
def authorize_answer(req):
    redirect = req.arg("redirect_uri", "")
    state = req.arg("state")
    if req.arg("refuse") is not None:
        return back_to_client(redirect, [("error", "access_denied"), ("error_description", "The user denied")], state)
    with peer.lock:
        account = peer.state["accounts"].get(req.arg("account", ""))
    if account is None or account["password"] != req.arg("password"):
        return login_page([(k, v) for k, v in req.form if k in ("client_id", "redirect_uri", "scope", "state")],
                          "Wrong account or password.")
    token = "rrtoken-" + secrets.token_hex(6)
    with peer.lock:
        peer.state["tokens"][token] = account["uid"]
        lifetime = peer.state["expires_in"]
    return back_to_client(redirect, [("access_token", token), ("expires_in", str(lifetime)),
                                     ("scope", req.arg("scope", ""))], state)


@peer.route("GET", "/renren_api/session_key")
def session_key(req):
    with peer.lock:
        uid = peer.state["tokens"].get(req.arg("oauth_token", ""))
    if uid is None:
        return json_reply({"error": "invalid_token", "error_description": "unknown token"}, 401)
    key = "session-" + secrets.token_hex(6)
    secret = secrets.token_hex(16)
    with peer.lock:
        peer.state["sessions"][key] = {"secret": secret, "uid": uid, "expired": False}
        lifetime = peer.state["expires_in"]
    return json_reply({"renren_token": {"session_secret": secret, "expires_in": lifetime, "session_key": key},
                       "user": {"id": uid}})


@peer.route("POST", "/restserver.do")
def rest(req):
    fields = req.text_fields()
    args = dict(fields)
    with peer.lock:
        session = peer.state["sessions"].get(args.get("session_key", ""))
        api_key = peer.state["api_key"]
    if args.get("api_key") != api_key:
        return peer.rest_error(101, "The api key submitted is not associated with any known application.")
    if session is None:
        return peer.rest_error(102, "The session key was improperly submitted or has reached its timeout.")
    if args.get("sig") != signature(fields, session["secret"]):
        req.record["sig_valid"] = False
        return peer.rest_error(104, "Incorrect signature")
    req.record["sig_valid"] = True
    if session.get("expired"):
        return peer.rest_error(450, "Session key expired.")
    for name in ("call_id", "v", "format"):
        if not args.get(name):
            return peer.rest_error(100, "%s missing" % name)
    uid = session["uid"]
    method = args.get("method")
    if method == "users.getInfo":
        return json_reply([peer.state["users"][str(uid)]])
    if method == "photos.upload":
        pic = next((p for p in req.parts if p["name"] == "upload" and p["filename"] is not None), None)
        if pic is None:
            return peer.rest_error(20201, "upload missing")
        with peer.lock:
            pid = 60000 + len(peer.state["photos"])
            peer.state["photos"].append({
                "pid": pid, "uid": uid, "caption": args.get("caption"), "aid": args.get("aid"),
                "pic_name": pic["filename"], "pic_content_type": pic["content_type"],
                "pic_base64": base64.b64encode(pic["data"]).decode("ascii")})
        return json_reply({"pid": pid, "aid": 0, "caption": args.get("caption"), "src": "http://fmn.example/%d" % pid})
    if method == "friends.getFriends":
        page = int(args.get("page", "1") or 1)
        count = int(args.get("count", "500") or 500)
        friends = peer.state["friends"].get(str(uid), [])
        return json_reply(friends[(page - 1) * count:page * count])
    if method == "friends.search":
        name = args.get("name", "")
        found = [{"uid": f["id"], "name": f["name"], "tinyurl": f["tinyurl"]}
                 for f in peer.state["friends"].get(str(uid), []) if name and name in f["name"]]
        return json_reply({"friends": found})
    return peer.rest_error(3, "Unknown method")


if __name__ == "__main__":
    peer.run()
