"""OAuth 1.0 (RFC 5849) HMAC-SHA1 verification for the peers, done by oauthlib, not by our own code."""

import time

from oauthlib.common import Request as OAuthRequest
from oauthlib.oauth1.rfc5849 import signature, utils


def is_signed(req):
    """Whether the request carries an OAuth signature, in its "Authorization" header or its form fields."""
    return req.headers.get("authorization", "").startswith("OAuth ") or \
        any(k == "oauth_signature" for k, _ in req.text_fields())


def verify(req, consumer_secrets, token_secrets, unsigned_fields=(), nonces=None, max_skew=600):
    """Checks the request's signature, from the "Authorization" header or from oauth_* form fields.

    consumer_secrets: consumer key -> secret; token_secrets: token -> secret.
    unsigned_fields: form fields that the network leaves out of the signature.
    nonces: a set remembering (consumer key, token, timestamp, nonce) to refuse replays.
    Returns a dict: checked, valid, reason, and the protocol parameters (oauth_signature left out).
    """
    header = req.headers.get("authorization", "")
    fields = [(k, v) for k, v in req.text_fields() if k not in unsigned_fields]
    if header.startswith("OAuth "):
        try:
            protocol = {utils.unescape(k): utils.unescape(v) for k, v in utils.parse_authorization_header(header)}
        except ValueError:
            return {"checked": True, "valid": False, "reason": "malformed_header"}
        headers = {"Authorization": header}
    else:
        protocol = {k: v for k, v in fields if k.startswith("oauth_")}
        headers = {}
    if "oauth_signature" not in protocol:
        return {"checked": False, "valid": False, "reason": "unsigned"}
    result = {"checked": True, "valid": False,
              "params": {k: v for k, v in protocol.items() if k not in ("oauth_signature", "realm")}}

    def refuse(reason):
        result["reason"] = reason
        return result

    if protocol.get("oauth_signature_method") != "HMAC-SHA1":
        return refuse("signature_method_rejected")
    key = protocol.get("oauth_consumer_key")
    if key not in consumer_secrets:
        return refuse("consumer_key_unknown")
    token = protocol.get("oauth_token")
    token_secret = ""
    if token is not None:
        if token not in token_secrets:
            return refuse("token_rejected")
        token_secret = token_secrets[token]
    try:
        stamp = int(protocol.get("oauth_timestamp", ""))
    except ValueError:
        return refuse("timestamp_refused")
    if abs(time.time() - stamp) > max_skew:
        return refuse("timestamp_refused")
    nonce = protocol.get("oauth_nonce", "")
    if not nonce:
        return refuse("nonce_missing")

    try:
        params = signature.collect_parameters(uri_query=req.query, body=fields, headers=headers)
    except ValueError as e:
        return refuse("parameters_unreadable: %s" % e)
    oreq = OAuthRequest(req.uri, http_method=req.method)
    oreq.params = params
    oreq.signature = protocol["oauth_signature"]
    if not signature.verify_hmac_sha1(oreq, consumer_secrets[key], token_secret):
        result["base_string"] = signature.signature_base_string(
            req.method, signature.base_string_uri(req.uri), signature.normalize_parameters(params))
        return refuse("invalid_signature")
    if nonces is not None:
        seen = (key, token, stamp, nonce)
        if seen in nonces:
            return refuse("nonce_used")
        nonces.add(seen)
    result["valid"] = True
    result["reason"] = ""
    result["signed"] = sorted({k for k, _ in params})
    return result
