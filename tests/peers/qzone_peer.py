#!/usr/bin/env python3
"""Fake Qzone open API: the OAuth 2 login page (allow, cancel) that sends the browser back with the token, or
the refusal, in the fragment and the client's "state" echoed, "oauth2.0/me" (the open id, as a script call), "user/get_user_info" (GET) and
"photo/upload_pic" (multipart, the picture as an image/gif file part). Every API call must carry
"format" = "json", "oauth_consumer_key" = the application id, "access_token" and "openid"; errors answer as
the network does: status 200 with {"ret", "msg"}.

State (GET/POST /__peer/state): app_id, scope (what the page must be asked for), expires_in, login_error
(set: the page's Allow sends back "#error=<it>" instead of a token), tokens (access token -> openid,
"revoked" and "expired" flags), users (openid -> get_user_info answer; its "nickname" may be anything or
missing), user_info_ret / upload_ret (non-zero: that call answers with this "ret"), photos (what was
uploaded: openid, title, photodesc, filename, content_type, picture_base64). Replies without a body or
without a connection are scripted with the harness's rules ("body": "", "drop": true).
"""

import base64
import html
import os
import secrets
import sys
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import peerlib  # noqa: E402
from peerlib import Reply, json_reply  # noqa: E402

INITIAL_STATE = {
    "app_id": "100123456",
    "scope": "get_user_info,upload_pic",
    "expires_in": 7776000,
    "login_error": None,
    "tokens": {},
    "users": {"QZOPENID0001": {"ret": 0, "msg": "", "nickname": "空间测试", "gender": "女",
                               "figureurl": "http://qzapp.example/100123456/QZOPENID0001/30"}},
    "user_info_ret": 0,
    "upload_ret": 0,
    "photos": [],
}

# The answers the network gives for its error codes.
MESSAGES = {
    100006: "access token is illegal", 100007: "access token parameter is missing",
    100013: "access token is illegal", 100014: "access token expired", 100015: "access token revoked",
    100016: "access token check failed", 100030: "user not authorized this api",
    100031: "app not authorized this api", 100008: "client id is not exist",
}

peer = peerlib.Peer("Qzone peer", INITIAL_STATE)


def api_error(ret, msg=None):
    return json_reply({"ret": ret, "msg": msg or MESSAGES.get(ret, "error")})


def login_page(query):
    hidden = "".join('<input type="hidden" name="%s" value="%s">' % (html.escape(k, True), html.escape(v, True))
                     for k, v in query)
    page = """<!DOCTYPE html><html><head><meta charset="utf-8"><title>QQ login</title></head><body>
<h1>Log in to Qzone</h1><p>MirvoGIF wants to read your nickname and upload pictures.</p>
<form id="login" method="post" action="/oauth2.0/authorize">%s
<button id="allow" type="submit" name="allow" value="1">Allow</button>
<button id="cancel" type="submit" name="cancel" value="1">Cancel</button>
</form></body></html>""" % hidden
    return Reply(200, page, "text/html; charset=utf-8")


@peer.route("GET", "/oauth2.0/authorize")
def authorize_page(req):
    with peer.lock:
        app_id, scope = peer.state["app_id"], peer.state["scope"]
    if req.arg("client_id") != app_id or req.arg("response_type") != "token" or not req.arg("redirect_uri"):
        return Reply(400, "<html><body><h1>client id or response type is wrong</h1></body></html>",
                     "text/html; charset=utf-8")
    if req.arg("scope") != scope:
        return Reply(400, "<html><body><h1>scope is wrong</h1></body></html>", "text/html; charset=utf-8")
    return login_page([(k, v) for k, v in req.query_params if k in ("client_id", "redirect_uri", "scope", "state")])


def back_to_client(redirect, pairs, state):
    """The answer of the token flow goes back in the fragment, with the client's state as it sent it."""
    if state is not None:
        pairs = pairs + [("state", state)]
    return Reply(302, b"", "text/html", {"Location": redirect + "#" + urllib.parse.urlencode(pairs)})


@peer.route("POST", "/oauth2.0/authorize")
def authorize_answer(req):
    redirect = req.arg("redirect_uri", "")
    with peer.lock:
        login_error = peer.state["login_error"]
        lifetime = peer.state["expires_in"]
        openid = next(iter(peer.state["users"]), "QZOPENID0001")
    state = req.arg("state")
    if req.arg("cancel") is not None:
        return back_to_client(redirect, [("error", "access_denied"), ("error_description", "the user cancelled")],
                              state)
    if login_error:
        return back_to_client(redirect, [("error", login_error)], state)
    token = "QZTOKEN" + secrets.token_hex(8).upper()
    with peer.lock:
        peer.state["tokens"][token] = {"openid": openid, "revoked": False, "expired": False}
    return back_to_client(redirect, [("access_token", token), ("expires_in", str(lifetime))], state)


@peer.route("GET", "/oauth2.0/me")
def me(req):
    with peer.lock:
        token = peer.state["tokens"].get(req.arg("access_token", ""))
        app_id = peer.state["app_id"]
    if token is None:
        body = '{"error":100016,"error_description":"access token check failed"}'
    else:
        body = '{"client_id":"%s","openid":"%s"}' % (app_id, token["openid"])
    return Reply(200, "callback( %s );\n" % body, "text/html; charset=utf-8")


def check_common(req):
    """The four fields every call carries; None when they are right, else the network's answer."""
    with peer.lock:
        app_id = peer.state["app_id"]
        token = peer.state["tokens"].get(req.arg("access_token") or "")
    req.record["fields_ok"] = False
    if req.arg("format") != "json" or req.arg("oauth_consumer_key") != app_id:
        return api_error(100008)
    if not req.arg("access_token"):
        return api_error(100007)
    if token is None:
        return api_error(100016)
    if token["revoked"]:
        return api_error(100015)
    if token["expired"]:
        return api_error(100014)
    if req.arg("openid") != token["openid"]:
        return api_error(100016, "openid does not match the access token")
    req.record["fields_ok"] = True
    return None


@peer.route("GET", "/user/get_user_info")
def get_user_info(req):
    refused = check_common(req)
    if refused:
        return refused
    with peer.lock:
        ret = peer.state["user_info_ret"]
        user = peer.state["users"].get(req.arg("openid"))
    if ret:
        return api_error(ret)
    return json_reply(user if user is not None else {"ret": 0, "msg": ""})


@peer.route("POST", "/photo/upload_pic")
def upload_pic(req):
    if not req.content_type.startswith("multipart/form-data"):
        return api_error(-1, "multipart form expected")
    refused = check_common(req)
    if refused:
        return refused
    with peer.lock:
        ret = peer.state["upload_ret"]
    if ret:
        return api_error(ret)
    pic = next((p for p in req.parts if p["name"] == "picture" and p["filename"] is not None), None)
    if pic is None or pic["content_type"] != "image/gif" or not pic["data"].startswith(b"GIF8"):
        return api_error(-2, "picture missing or not a GIF")
    with peer.lock:
        n = len(peer.state["photos"])
        peer.state["photos"].append({
            "openid": req.arg("openid"), "title": req.arg("title"), "photodesc": req.arg("photodesc"),
            "filename": pic["filename"], "content_type": pic["content_type"],
            "picture_base64": base64.b64encode(pic["data"]).decode("ascii")})
    return json_reply({"ret": 0, "msg": "", "albumid": "V10mirvo", "lloc": "NDN0l%04d" % n,
                       "sloc": "NDN0s%04d" % n, "height": 240, "width": 240})


if __name__ == "__main__":
    peer.run()
