#!/usr/bin/env python3
"""Fake Sina Weibo API: xAuth access token, credentials check, status upload, following list, @-suggestions,
user show, user search and follow. Every API request must carry a valid OAuth 1.0 signature (checked by
oauthlib); the form field "source" and the state's "unsigned_fields" are left out of the check, as the network
does. A failed check answers 401 with an error body.

State (GET/POST /__peer/state): consumer_key, consumer_secret, accounts (login -> password, uid), tokens
(token -> secret, uid), users, following (uid -> uids), unsigned_fields, follows and statuses (what was done).
"""

import os
import random
import secrets
import struct
import sys
import time
import urllib.parse
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import oauthpeer  # noqa: E402
from peerlib import Reply, json_reply  # noqa: E402

CONSUMER_KEY = "3811234567"
CONSUMER_SECRET = "0a1b2c3d4e5f60718293a4b5c6d7e8f9"
NO_SCREEN_NAME = None


def user(uid, screen_name, name=None, gender="m", **extra):
    u = {
        "id": uid,
        "screen_name": screen_name,
        "name": name if name is not None else (screen_name or ""),
        "province": "11",
        "city": "5",
        "location": "北京 东城区",
        "description": "",
        "url": "",
        "profile_image_url": "{peer}/avatars/%d.png" % uid,
        "domain": "",
        "gender": gender,
        "followers_count": 10 + uid % 7,
        "friends_count": 3,
        "statuses_count": 42,
        "favourites_count": 1,
        "created_at": "Wed Jun 01 12:34:56 +0800 2011",
        "following": False,
        "allow_all_act_msg": False,
        "geo_enabled": True,
        "verified": False,
    }
    u.update(extra)
    return u


INITIAL_STATE = {
    "consumer_key": CONSUMER_KEY,
    "consumer_secret": CONSUMER_SECRET,
    "accounts": {"mirvo@example.com": {"password": "pass word 密码", "uid": 1001}},
    "tokens": {"token-1001": {"secret": "tokensecret-1001", "uid": 1001}},
    "unsigned_fields": ["source"],
    "users": [
        user(1001, "MirvoTester", gender="f"),
        user(1002, "张三"),
        user(1003, "李四", gender="f"),
        user(1004, "Tom"),
        user(1005, "tommy_王"),
        user(1006, "", name="nameless"),
        user(1007, "Alice", gender="f", verified=True),
    ],
    "following": {"1001": [1002, 1003, 1004, 1005, 1006]},
    "follows": [],
    "statuses": [],
    "upload_answers": [],
}


def png(width=8, height=8, rgb=(70, 110, 160), seed=None):
    """One colour, or with a seed the grain of a photo, which does not compress."""
    grain = random.Random(seed)
    raw = b"".join(b"\x00" + (bytes(rgb) * width if seed is None else grain.randbytes(3 * width))
                   for _ in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


class SinaWeiboPeer(oauthpeer.SignedPeer):
    def __init__(self):
        super().__init__("Sina Weibo peer", INITIAL_STATE)

    # --- helpers ---
    def base(self):
        return "http://127.0.0.1:%d" % self.port

    def find_user(self, uid):
        for u in self.state["users"]:
            if str(u["id"]) == str(uid):
                return self.public(u)
        return None

    def public(self, u):
        u = dict(u)
        u["profile_image_url"] = u["profile_image_url"].replace("{peer}", self.base())
        return u

    def error(self, req, status, code, text):
        return json_reply({"request": req.path, "error_code": code, "error": "%d:Error: %s" % (code, text)}, status)

    def unsigned_fields(self, req):
        # The access-token request signs every field it sends, "source" included.
        return () if req.path == "/oauth/access_token" else tuple(self.state["unsigned_fields"])


peer = SinaWeiboPeer()


XAUTH_FIELDS = ["x_auth_username", "x_auth_password", "x_auth_mode", "oauth_consumer_key", "oauth_signature_method",
                "oauth_timestamp", "oauth_version", "source", "oauth_nonce", "oauth_signature"]


def xauth_fields_refusal(req):
    """The token request carries exactly the nine fields and the signature, in the client's order, with a
    20-digit lower-case hexadecimal nonce; an error reply when it does not."""
    names = [k for k, _ in req.form]
    if names != XAUTH_FIELDS:
        return peer.error(req, 400, 40021, "xauth_fields: %s" % ",".join(names))
    nonce = req.arg("oauth_nonce", "")
    if len(nonce) != 20 or any(c not in "0123456789abcdef" for c in nonce):
        return peer.error(req, 400, 40021, "xauth_nonce")
    if req.arg("oauth_version") != "1.0" or "authorization" in req.headers:
        return peer.error(req, 400, 40021, "xauth_parameters")
    return None


@peer.route("POST", "/oauth/access_token")
def access_token(req):
    refusal = xauth_fields_refusal(req)
    if refusal:
        return refusal
    check = req.record.get("oauth") or {}
    if not check.get("valid"):
        return peer.error(req, 401, 40107, check.get("reason", "unsigned"))
    if check["params"].get("oauth_token"):
        return peer.error(req, 400, 40022, "xauth_with_token")
    if req.arg("x_auth_mode") != "client_auth" or req.arg("source") != peer.state["consumer_key"]:
        return peer.error(req, 400, 40021, "xauth_parameters")
    with peer.lock:
        account = peer.state["accounts"].get(req.arg("x_auth_username", ""))
        if account is None or account["password"] != req.arg("x_auth_password"):
            return peer.error(req, 403, 40309, "password_error")
        token = "token-%d-%s" % (account["uid"], secrets.token_hex(6))
        secret = secrets.token_hex(16)
        peer.state["tokens"][token] = {"secret": secret, "uid": account["uid"]}
    return Reply(200, "oauth_token=%s&oauth_token_secret=%s&user_id=%d" % (token, secret, account["uid"]),
                 "text/plain; charset=utf-8")


@peer.route("GET", "/account/verify_credentials.json")
def verify_credentials(req):
    uid, refusal = peer.authorized(req)
    if refusal:
        return refusal
    return json_reply(peer.find_user(uid))


def upload_problem(req, pics):
    """What is wrong with an upload's multipart form, or None: one text field "status" and one file "pic"
    named "mirvogif.gif" of type image/gif holding a GIF."""
    if not req.content_type.startswith("multipart/form-data"):
        return "not_multipart"
    if [p["name"] for p in req.parts if p["filename"] is None] != ["status"]:
        return "fields"
    if len(pics) != 1:
        return "pic_missing"
    pic = pics[0]
    if pic["filename"] != "mirvogif.gif" or (pic["content_type"] or "").split(";")[0] != "image/gif":
        return "pic_type"
    if not pic["data"].startswith((b"GIF87a", b"GIF89a")) or not pic["data"].endswith(b";"):
        return "pic_not_gif"
    return None


def scripted_upload_answer(req):
    """The next of the state's "upload_answers" (consumed one per upload): "ok", "error_code", "not_json",
    "bad_gateway" (502 with an error object) or "slow:<seconds>" (then answers as "ok")."""
    with peer.lock:
        answers = peer.state.get("upload_answers") or []
        answer = answers.pop(0) if answers else "ok"
    if answer.startswith("slow:"):
        time.sleep(float(answer[5:]))
        return None
    if answer == "error_code":
        return peer.error(req, 400, 20019, "repeat_content")
    if answer == "not_json":
        return Reply(200, "<html><body>upstream busy</body></html>", "text/html; charset=utf-8")
    if answer == "bad_gateway":
        return peer.error(req, 502, 10001, "system_error")
    return None


@peer.route("POST", r"/statuses/(upload|update)\.json")
def post_status(req, kind):
    uid, refusal = peer.authorized(req)
    if refusal:
        return refusal
    status = req.arg("status")
    if status is None:
        return peer.error(req, 400, 40025, "status_missing")
    pics = [p for p in req.parts if p["name"] == "pic" and p["filename"] is not None]
    if kind == "upload":
        problem = upload_problem(req, pics)
        if problem:
            return peer.error(req, 400, 40045, problem)
        scripted = scripted_upload_answer(req)
        if scripted is not None:
            return scripted
    with peer.lock:
        sid = 5000 + len(peer.state["statuses"])
        # "status" arrives percent-encoded once more by the client; the network shows it decoded.
        entry = {"id": sid, "uid": uid, "status": status, "text": urllib.parse.unquote(status),
                 "pic_size": len(pics[0]["data"]) if pics else 0}
        peer.state["statuses"].append(entry)
    reply = {"id": sid, "text": entry["text"], "created_at": time.strftime("%a %b %d %H:%M:%S +0800 %Y"),
             "user": peer.find_user(uid)}
    if pics:
        reply["original_pic"] = peer.base() + "/pics/%d.gif" % sid
    return json_reply(reply)


@peer.route("GET", "/statuses/friends.json")
def friends(req):
    _, refusal = peer.authorized(req)
    if refusal:
        return refusal
    uid = req.arg("user_id", "")
    if peer.find_user(uid) is None:
        return peer.error(req, 400, 20003, "user_does_not_exists")
    count = int(req.arg("count", "20") or 20)
    with peer.lock:
        followed = peer.state["following"].get(str(uid), [])
    return json_reply([peer.find_user(f) for f in followed][:count])


@peer.route("GET", "/search/suggestions/at_users.json")
def suggestions(req):
    _, refusal = peer.authorized(req)
    if refusal:
        return refusal
    q = (req.arg("q") or "").lower()
    count = int(req.arg("count", "10") or 10)
    with peer.lock:
        found = [{"uid": u["id"], "nickname": u["screen_name"]} for u in peer.state["users"]
                 if q and q in (u["screen_name"] or "").lower()]
    return json_reply(found[:count])


@peer.route("GET", "/users/show.json")
def show(req):
    _, refusal = peer.authorized(req)
    if refusal:
        return refusal
    found = peer.find_user(req.arg("user_id", ""))
    if found is None:
        return peer.error(req, 400, 20003, "user_does_not_exists")
    return json_reply(found)


@peer.route("GET", "/users/search.json")
def search(req):
    _, refusal = peer.authorized(req)
    if refusal:
        return refusal
    q = (req.arg("q") or "").lower()
    count = int(req.arg("count", "20") or 20)
    with peer.lock:
        found = [peer.public(u) for u in peer.state["users"]
                 if q and (q in (u["screen_name"] or "").lower() or q in u["name"].lower())]
    return json_reply(found[:count])


@peer.route("POST", r"/friendships/create/(\d+)\.json")
def follow(req, target):
    uid, refusal = peer.authorized(req)
    if refusal:
        return refusal
    if req.arg("user_id") != target or peer.find_user(target) is None:
        return peer.error(req, 400, 20003, "user_does_not_exists")
    with peer.lock:
        peer.state["follows"].append({"uid": uid, "target": int(target)})
    return json_reply(peer.find_user(target))


@peer.route("GET", r"/avatars/(\d+)\.png")
def avatar(req, uid):
    """A slow picture server when the state's avatar_delay (seconds) is set."""
    with peer.lock:
        delay = float(peer.state.get("avatar_delay", 0))
    if delay:
        time.sleep(delay)
    if peer.find_user(uid) is None:
        return peer.error(req, 404, 20003, "no_avatar")
    return Reply(200, png(rgb=(40 + int(uid) % 5 * 40, 110, 160)), "image/png")


@peer.route("GET", r"/avatars/photo/(\d+)\.png")
def photo_avatar(req, uid):
    """A picture several pages long, as a photo of the user is."""
    return Reply(200, png(80, 80, seed=int(uid)), "image/png")


@peer.route("GET", r"/avatars/truncated/(\d+)\.png")
def truncated_avatar(req, uid):
    """An avatar cut off after half its bytes, served as if whole (a partial download)."""
    data = png(rgb=(200, 80, 80))
    return Reply(200, data[: len(data) // 2], "image/png")


@peer.route("GET", r"/avatars/text/(\d+)\.png")
def text_avatar(req, uid):
    """A 200 reply whose body is no picture."""
    return Reply(200, "<html>not a picture</html>", "text/html; charset=utf-8")


if __name__ == "__main__":
    peer.run()
