"""The OAuth 1.0a token flow that the Tencent Weibo and Kaixin001 peers share: request tokens, a login page
with allow and refuse buttons and a "Not now" link (<authorize>/deny: back to the callback with the link's
query, error=access_denied), verifiers, access tokens, and signature checks (oauthlib) of every request.

State (GET/POST /__peer/state): consumer_key, consumer_secret, accounts (login -> password, uid),
request_tokens (token -> secret, callback, verifier once allowed, uid), tokens (access token -> secret, uid),
users (uid -> profile), next_verifier (the verifier to issue next, as written in the redirect),
code_page (show the verifier on a page instead of redirecting), refusals (the refused request tokens).
"""

import html
import random
import secrets
import urllib.parse

import oauthcheck
import peerlib
from peerlib import Reply


class SignedPeer(peerlib.Peer):
    """A peer whose API requests are signed per OAuth 1.0: every signed request is checked in before()."""

    def __init__(self, name, initial_state):
        super().__init__(name, initial_state)
        self.nonces = set()

    def reset(self):
        super().reset()
        self.nonces = set()

    def add_arguments(self, parser):
        parser.add_argument("--consumer-key", default=self.initial_state["consumer_key"])
        parser.add_argument("--consumer-secret", default=self.initial_state["consumer_secret"])

    def configure(self, args):
        self.initial_state["consumer_key"] = args.consumer_key
        self.initial_state["consumer_secret"] = args.consumer_secret
        self.reset()

    def error(self, req, status, code, text):
        raise NotImplementedError

    def token_secrets(self):
        return {t: v["secret"] for t, v in self.state["tokens"].items()}

    def unsigned_fields(self, req):
        """Form fields that the network leaves out of the signature."""
        return ()

    def before(self, req):
        if not oauthcheck.is_signed(req):
            return
        with self.lock:
            consumers = {self.state["consumer_key"]: self.state["consumer_secret"]}
            tokens = self.token_secrets()
            unsigned = self.unsigned_fields(req)
        nonces = None if req.scripted else self.nonces
        req.record["oauth"] = oauthcheck.verify(req, consumers, tokens, unsigned, nonces)

    def signed_params(self, req):
        """The valid signature's protocol parameters, or (None, error reply)."""
        check = req.record.get("oauth")
        if not check or not check.get("checked"):
            return None, self.error(req, 401, 40101, "auth_faild")
        if not check["valid"]:
            return None, self.error(req, 401, 40107, check.get("reason", "invalid_signature"))
        return check["params"], None

    def authorized(self, req):
        """The uid of the request's valid access token, or (None, error reply)."""
        params, refusal = self.signed_params(req)
        if refusal:
            return None, refusal
        token = params.get("oauth_token")
        with self.lock:
            entry = self.state["tokens"].get(token) if token else None
        if entry is None:
            return None, self.error(req, 401, 40113, "token_rejected")
        return entry["uid"], None


class OAuthPeer(SignedPeer):
    def __init__(self, name, initial_state, paths):
        """paths: request_token, authorize, access_token, refused (the page a refusal ends on)."""
        super().__init__(name, initial_state)
        self.paths = paths
        self.route("GET", paths["request_token"])(self.request_token)
        self.route("GET", paths["authorize"])(self.authorize_page)
        self.route("POST", paths["authorize"])(self.authorize_answer)
        self.route("GET", paths["access_token"])(self.access_token)
        self.route("GET", paths["refused"])(self.refused_page)
        self.route("GET", paths["authorize"] + "/deny")(self.deny)

    def access_token_reply(self, token, secret, uid):
        return "oauth_token=%s&oauth_token_secret=%s" % (token, secret)

    def token_secrets(self):
        tokens = super().token_secrets()
        tokens.update({t: v["secret"] for t, v in self.state["request_tokens"].items()})
        return tokens

    # --- the token flow ---
    def request_token(self, req):
        params, refusal = self.signed_params(req)
        if refusal:
            return refusal
        if params.get("oauth_token"):
            return self.error(req, 400, 40022, "request token asked with a token")
        callback = params.get("oauth_callback")
        if not callback:
            return self.error(req, 400, 40023, "oauth_callback missing")
        token = "rt-" + secrets.token_hex(6)
        secret = secrets.token_hex(12)
        with self.lock:
            self.state["request_tokens"][token] = {"secret": secret, "callback": callback}
        return Reply(200, "oauth_token=%s&oauth_token_secret=%s&oauth_callback_confirmed=true" % (token, secret),
                     "text/plain; charset=utf-8")

    def login_form(self, token, message=""):
        hidden = html.escape(token, quote=True)
        note = "<p class='error'>%s</p>" % html.escape(message) if message else ""
        page = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>%(name)s authorisation</title></head>
<body>
<h1>Allow MirvoGIF HD to use your account?</h1>%(note)s
<form id="login" method="post" action="%(action)s">
<input type="hidden" name="oauth_token" value="%(token)s">
<label>Account <input id="account" name="account" type="text"></label>
<label>Password <input id="password" name="password" type="password"></label>
<button id="allow" type="submit" name="allow" value="1">Allow</button>
<button id="refuse" type="submit" name="cancel" value="1">Refuse</button>
</form>
<p><a id="deny" href="%(action)s/deny?oauth_token=%(token)s&amp;error=access_denied">Not now</a></p>
</body></html>""" % {"name": html.escape(self.name), "note": note, "action": self.paths["authorize"],
                     "token": hidden}
        return Reply(200, page, "text/html; charset=utf-8")

    def authorize_page(self, req):
        token = req.arg("oauth_token", "")
        with self.lock:
            known = token in self.state["request_tokens"]
        if not known:
            return Reply(400, "<html><body><h1>Invalid request token</h1></body></html>", "text/html; charset=utf-8")
        return self.login_form(token)

    def authorize_answer(self, req):
        token = req.arg("oauth_token", "")
        with self.lock:
            entry = self.state["request_tokens"].get(token)
        if entry is None:
            return Reply(400, "<html><body><h1>Invalid request token</h1></body></html>", "text/html; charset=utf-8")
        if req.arg("cancel") is not None:
            with self.lock:
                self.state["refusals"].append(token)
            return Reply(302, b"", "text/html", {"Location": self.paths["refused"]})
        with self.lock:
            account = self.state["accounts"].get(req.arg("account", ""))
        if account is None or account["password"] != req.arg("password"):
            return self.login_form(token, "Wrong account or password.")
        with self.lock:
            verifier = self.state.get("next_verifier") or "%06d" % random.randrange(1000000)
            self.state["next_verifier"] = None
            entry["verifier"] = verifier
            entry["uid"] = account["uid"]
            code_page = self.state.get("code_page") or entry["callback"] == "oob"
        if code_page:
            page = ("<!DOCTYPE html><html><head><meta charset='utf-8'><title>Authorisation code</title></head>"
                    "<body><p>Copy this code into the application:</p><p id='code'>%s</p></body></html>"
                    % html.escape(verifier))
            return Reply(200, page, "text/html; charset=utf-8")
        callback = entry["callback"]
        sep = "&" if "?" in callback else "?"
        location = "%s%soauth_token=%s&oauth_verifier=%s" % (callback, sep, urllib.parse.quote(token), verifier)
        return Reply(302, b"", "text/html", {"Location": location})

    def deny(self, req):
        """The page's "Not now" link: back to the callback with the link's query (the token and, say,
        error=access_denied), as servers that answer a refusal at the callback do."""
        token = req.arg("oauth_token", "")
        with self.lock:
            entry = self.state["request_tokens"].get(token)
            if entry is not None:
                self.state["refusals"].append(token)
        if entry is None:
            return Reply(400, "<html><body><h1>Invalid request token</h1></body></html>", "text/html; charset=utf-8")
        callback = entry["callback"]
        sep = "&" if "?" in callback else "?"
        return Reply(302, b"", "text/html", {"Location": callback + sep + req.query})

    def refused_page(self, req):
        return Reply(200, "<!DOCTYPE html><html><body><h1>Authorisation refused</h1></body></html>",
                     "text/html; charset=utf-8")

    def access_token(self, req):
        params, refusal = self.signed_params(req)
        if refusal:
            return refusal
        token = params.get("oauth_token")
        with self.lock:
            entry = self.state["request_tokens"].get(token)
        if entry is None:
            return self.error(req, 401, 40113, "token_rejected")
        if not entry.get("verifier") or params.get("oauth_verifier") != entry["verifier"]:
            return self.error(req, 401, 40118, "verifier_rejected")
        access = "at-" + secrets.token_hex(6)
        secret = secrets.token_hex(12)
        with self.lock:
            del self.state["request_tokens"][token]  # good for one exchange
            self.state["tokens"][access] = {"secret": secret, "uid": entry["uid"]}
        return Reply(200, self.access_token_reply(access, secret, entry["uid"]), "text/plain; charset=utf-8")

    def profile(self, uid):
        with self.lock:
            return dict(self.state["users"].get(str(uid), {}))

    def gif_part(self, req, name):
        for p in req.parts:
            if p["name"] == name and p["filename"] is not None:
                return p
        return None
