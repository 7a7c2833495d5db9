#!/usr/bin/env python3
"""An independent client of the stand-in server: speaks the game's frames over wss with
Python's websockets, signing requests itself. Exit code 0 when every check held."""

import argparse
import asyncio
import hashlib
import hmac
import json
import ssl
import sys
import urllib.request

import websockets


def tag(frame, salt):
    # ASCII with "?" per UTF-16 unit of any other character, MD5, first four bytes in hex.
    text = "".join(c if ord(c) < 128 else ("??" if ord(c) > 0xFFFF else "?") for c in frame + salt)
    return hashlib.md5(text.encode("ascii")).hexdigest()[:8]


def request(cmd, index, payload, salt, noreply=False):
    head = {"id": cmd, "index": index}
    if noreply:
        head["noreply"] = True
    head["payload"] = payload
    frame = json.dumps(head, separators=(",", ":"), ensure_ascii=False)
    return frame + tag(frame, salt)


def check(cond, what):
    if not cond:
        print("FAILED: " + what)
        sys.exit(1)


def session_proof(key, sid, resume):
    message = "kv4session:%s:%d" % (sid, resume)
    return hmac.new(key.encode(), message.encode(), hashlib.sha256).hexdigest()


async def handshake(ws, index, sid, salt, held=None):
    payload = {"sid": sid, "gid": "wnxq", "ver": "1.04.0021"}
    if held:
        # A resume proves the session's secret with a number not used before.
        held["resumes"] += 1
        payload["rn"] = held["resumes"]
        payload["sproof"] = session_proof(held["key"], sid, held["resumes"])
    await ws.send(request("kv4session", index, payload, salt))
    reply = json.loads(await ws.recv())
    check(reply["id"] == "kv4session" and reply["index"] == index, "handshake reply header")
    custom = reply["payload"]["_custom"]
    check(custom["maintenance"] == 0 and custom["upgrade"] == "", "handshake grants a session")
    return custom["sid"], custom.get("skey")


async def exchange(url, ctx, salt):
    async with websockets.connect(url, ssl=ctx) as ws:
        sid, key = await handshake(ws, 1, "", salt)
        check(len(sid) == 32 and len(key or "") == 32, "session id and its secret")
        await ws.send("kv4ping")
        check(await ws.recv() == "kv4pong", "ping answered with pong")
        await ws.send(request("echo", 2, {"text": "h\u00e9llo \U0001F600"}, salt))
        reply = json.loads(await ws.recv())
        check(reply["index"] == 2 and reply["payload"]["_custom"]["text"] == "h\u00e9llo \U0001F600",
              "named request answered")
        await ws.send(request("echo", 3, {"text": "quiet"}, salt, noreply=True))
        bad = request("echo", 4, {"text": "forged"}, salt)[:-8] + "00000000"
        await ws.send(bad)
        reply = json.loads(await ws.recv())
        check(reply["index"] == 4 and reply.get("error") == "ERR_BAD_SIGNATURE",
              "no reply to the no-reply request, bad tag refused")
        resent = request("echo", 5, {"text": "once"}, salt)
        await ws.send(resent)
        first = json.loads(await ws.recv())
    async with websockets.connect(url, ssl=ctx) as ws:
        check(await handshake(ws, 6, sid, salt, {"key": key, "resumes": 0}) == (sid, None),
              "session resumed, no secret handed out again")
        await ws.send(resent)
        again = json.loads(await ws.recv())
        check(again["index"] == 5 and again["payload"] == first["payload"],
              "re-sent request gets the first reply")


def public_address(base, ctx):
    req = urllib.request.Request(base, headers={"kv4-request": "get-ip"})
    with urllib.request.urlopen(req, context=ctx, timeout=10) as response:
        return response.read().decode()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default="localhost")
    parser.add_argument("--port", required=True)
    parser.add_argument("--ca")
    parser.add_argument("--salt", required=True)
    parser.add_argument("--expect-untrusted", action="store_true")
    args = parser.parse_args()
    url = "wss://%s:%s/" % (args.host, args.port)
    if args.expect_untrusted:
        try:
            asyncio.run(exchange(url, ssl.create_default_context(), args.salt))
        except ssl.SSLCertVerificationError:
            print("verification failed as expected")
            return 0
        print("FAILED: connected without the local CA")
        return 1
    ctx = ssl.create_default_context(cafile=args.ca)
    asyncio.run(exchange(url, ctx, args.salt))
    address = public_address("https://%s:%s/" % (args.host, args.port), ctx)
    check(address in ("127.0.0.1", "::1"), "public address query answered: " + address)
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
