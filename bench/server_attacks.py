#!/usr/bin/python3
"""The stand-in server and the client's identity under attack, from separate processes.

Starts `holdout serve` (plain ws:// on loopback, its own data folder) and measures, for each
attack, what the server's memory and files do and whether a well-behaved client is served:

  record   one player alternating kv4close and kv4sync on a record at its size limit
  log      one connection forwarding log lines as fast as it can
  silent   1,100 connections that never do the session handshake, while a well-behaved
           client handshakes and makes a player every half second
  deaf     a client that sends requests and never reads its replies
  resume   a session id and device hash from an overheard handshake (and the overheard resume
           itself) used by another client: is the session resumed, is the holder's token returned
  sessions 60 sessions each syncing a full record over and over for a minute, with the kept
           replies on disk bounded at 8 MiB: how the record file grows
  kills    200 random kills of `holdout` (embedded server), each followed by a run that must
           sign in as the same player

usage: /usr/bin/python3 bench/server_attacks.py BUILD_BIN_DIR [attack...]
"""

import asyncio
import hashlib
import hmac
import json
import os
import random
import signal
import socket
import subprocess
import sys
import tempfile
import time

import websockets

VERSION = "1.04.0021"
SECRET = "Hq7#Zt2w"
SALT = VERSION + SECRET


def tag(frame):
    text = "".join(c if ord(c) < 128 else ("??" if ord(c) > 0xFFFF else "?") for c in frame + SALT)
    return hashlib.md5(text.encode("ascii")).hexdigest()[:8]


def request(cmd, index, payload, noreply=False, signed=True):
    head = {"id": cmd, "index": index}
    if noreply:
        head["noreply"] = True
    head["payload"] = payload
    frame = json.dumps(head, separators=(",", ":"))
    return frame + tag(frame) if signed else frame


def rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0


def size_mb(folder, names):
    total = 0
    for n in names:
        p = os.path.join(folder, n)
        if os.path.exists(p):
            total += os.path.getsize(p)
    return total / (1 << 20)


class Server:
    def __init__(self, bin_dir, settings=None):
        self.dir = tempfile.mkdtemp(prefix="holdout-attack-")
        with open(os.path.join(self.dir, "server.ini"), "w") as f:
            f.writelines(f"{key} = {value}\n" for key, value in (settings or {}).items())
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            self.port = s.getsockname()[1]
        env = dict(os.environ, HOLDOUT_DATA_DIR=self.dir)
        self.proc = subprocess.Popen(
            [os.path.join(bin_dir, "holdout"), "serve", "--plain", "--port", str(self.port)],
            env=env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=0.2).close()
                break
            except OSError:
                time.sleep(0.05)
        self.url = f"ws://127.0.0.1:{self.port}/"
        self.settings = settings or {}

    def rss(self):
        return rss_mb(self.proc.pid)

    def db_mb(self):
        return size_mb(os.path.join(self.dir, "server"), ["records.db", "records.db-wal"])

    def log_mb(self):
        return size_mb(os.path.join(self.dir, "server"), ["client.log", "client.log.1"])

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()


async def session(ws, index=1, sid="", devhash="abcdef0123"):
    await ws.send(request("kv4session", index, {"sid": sid, "ver": VERSION, "devhash": devhash}))
    return json.loads(await ws.recv())["payload"]["_custom"]["sid"]


def resume_frame(index, sid, key, number, devhash="abcdef0123"):
    proof = hmac.new(key.encode(), f"kv4session:{sid}:{number}".encode(), hashlib.sha256).hexdigest()
    return request("kv4session", index, {"sid": sid, "ver": VERSION, "devhash": devhash,
                                         "rn": number, "sproof": proof})


async def new_player(ws, index):
    await ws.send(request("kv4new", index, {"_custom": {}, "uid": "", "model": "user"}))
    p = json.loads(await ws.recv())["payload"]
    return p["uid"], p["token"]


async def attack_record(srv, seconds=30):
    async with websockets.connect(srv.url, max_size=None) as ws:
        await session(ws)
        uid, token = await new_player(ws, 2)
        who = {"_custom": {}, "uid": uid, "model": "user", "token": token}
        # 4 MB in requests of 200 KB: the record stops at its limit.
        answers = []
        for i in range(20):
            await ws.send(request("kv4sync", 3 + i, dict(who, big={f"k{i}": "x" * 200000})))
            answers.append(json.loads(await ws.recv()).get("error", "ok"))
        accepted = answers.count("ok")
        refused = len(answers) - accepted
        start_rss, start_db = srv.rss(), srv.db_mb()
        peak_rss, peak_db, rounds, index = start_rss, start_db, 0, 30
        end = time.time() + seconds
        while time.time() < end:
            for cmd in ("kv4close", "kv4sync"):
                await ws.send(request(cmd, index, who))
                await ws.recv()
                index += 1
            rounds += 1
            if rounds % 50 == 0:
                peak_rss, peak_db = max(peak_rss, srv.rss()), max(peak_db, srv.db_mb())
        print(f"record: of 20 cells of 200 KB {accepted} stored, {refused} refused; {rounds} close+sync "
              f"rounds in {seconds} s; RSS {start_rss:.0f} -> peak {peak_rss:.0f} MB; "
              f"database {start_db:.1f} -> peak {peak_db:.1f} MB")


async def attack_log(srv, seconds=10):
    async with websockets.connect(srv.url) as ws:
        await session(ws)
        start = srv.log_mb()
        line = {"type": "error", "text": "x" * 16000, "uid": "u"}
        end, sent = time.time() + seconds, 0
        while time.time() < end:
            await ws.send(request("kv4log", -1, line, noreply=True, signed=False))
            sent += 1
        await asyncio.sleep(0.5)
        print(f"log: {sent} lines of 16 KB in {seconds} s from one connection; client log "
              f"{start:.2f} -> {srv.log_mb():.2f} MB")


async def attack_silent(srv, count=1100, seconds=20):
    stop = time.time() + seconds
    held = {"open": 0, "dropped": 0}

    async def silent():
        # Held open without a handshake until the server drops it.
        try:
            async with websockets.connect(srv.url, open_timeout=10) as ws:
                held["open"] += 1
                try:
                    await asyncio.wait_for(ws.wait_closed(), max(0.1, stop - time.time()))
                except asyncio.TimeoutError:
                    return
                held["dropped"] += 1
        except Exception:
            held["dropped"] += 1

    async def player():
        served, failed, index = 0, 0, 1
        while time.time() < stop:
            try:
                async with websockets.connect(srv.url, open_timeout=5) as ws:
                    await session(ws, index)
                    await new_player(ws, index + 1)
                    served += 1
            except Exception:
                failed += 1
            index += 2
            await asyncio.sleep(0.5)
        return served, failed

    tasks = [asyncio.create_task(silent()) for _ in range(count)]
    served, failed = await player()
    await asyncio.gather(*tasks, return_exceptions=True)
    print(f"silent: {count} silent connections for {seconds} s ({held['open']} opened, "
          f"{held['dropped']} dropped or refused); the well-behaved client was served "
          f"{served} times, failed {failed}; server RSS {srv.rss():.0f} MB")


async def attack_deaf(srv, seconds=15):
    reader, writer = await asyncio.open_connection("127.0.0.1", srv.port)
    writer.write(b"GET / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 b"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n")

    def frame(text):
        data = text.encode()
        mask = os.urandom(4)
        head = bytes([0x81]) + (bytes([0x80 | 127]) + len(data).to_bytes(8, "big") if len(data) > 65535
                                else bytes([0x80 | 126]) + len(data).to_bytes(2, "big")
                                if len(data) > 125 else bytes([0x80 | len(data)]))
        return head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data))

    async with websockets.connect(srv.url, max_size=None) as ws:
        await session(ws)
        uid, token = await new_player(ws, 2)
        who = {"_custom": {}, "uid": uid, "model": "user", "token": token}
        for i in range(2):
            await ws.send(request("kv4sync", 3 + i, dict(who, big={f"k{i}": "x" * 200000})))
            await ws.recv()
    writer.write(frame(request("kv4session", 1, {"sid": "", "ver": VERSION})))
    start, peak, end, sent = srv.rss(), srv.rss(), time.time() + seconds, 0
    closed = False
    while time.time() < end and not closed:
        try:
            # Each full sync is answered with the whole record: replies pile up unread.
            writer.write(frame(request("kv4close" if sent % 2 else "kv4sync", 2 + sent, who)))
            sent += 1
            await asyncio.wait_for(writer.drain(), 1)
            await asyncio.sleep(0.005)
            if reader.at_eof():
                closed = True
        except (ConnectionError, asyncio.TimeoutError):
            closed = True
        peak = max(peak, srv.rss())
    print(f"deaf: {sent} requests never read; server RSS {start:.0f} -> peak {peak:.0f} MB; "
          f"connection {'dropped by the server' if closed else 'still open'}")


async def attack_resume(srv):
    new = request("kv4new", 2, {"_custom": {}, "uid": "", "model": "user"})
    async with websockets.connect(srv.url) as ws:
        await ws.send(request("kv4session", 1, {"sid": "", "ver": VERSION, "devhash": "abcdef0123"}))
        custom = json.loads(await ws.recv())["payload"]["_custom"]
        sid, key = custom["sid"], custom.get("skey", "")
        await ws.send(new)
        token = json.loads(await ws.recv())["payload"]["token"]
    overheard = resume_frame(1, sid, key, 1)
    async with websockets.connect(srv.url) as ws:
        await ws.send(overheard)
        holder = json.loads(await ws.recv())["payload"]["_custom"]["sid"] == sid
    for name, frame in (("id and device hash",
                         request("kv4session", 1, {"sid": sid, "ver": VERSION, "devhash": "abcdef0123"})),
                        ("overheard resume", overheard)):
        async with websockets.connect(srv.url) as ws:
            await ws.send(frame)
            resumed = json.loads(await ws.recv())["payload"]["_custom"]["sid"] == sid
            await ws.send(new)
            stolen = json.loads(await ws.recv())["payload"].get("token") == token
        print(f"resume: {name}: session {'RESUMED' if resumed else 'not resumed'}, holder's token "
              f"{'RETURNED' if stolen else 'not returned'}")
    print(f"resume: the holder itself resumes: {holder}")


async def attack_sessions(srv, count=60, seconds=60):
    start = srv.db_mb()
    clients = []
    for i in range(count):
        ws = await websockets.connect(srv.url, max_size=None)
        await session(ws)
        uid, token = await new_player(ws, 2)
        who = {"_custom": {}, "uid": uid, "model": "user", "token": token}
        await ws.send(request("kv4sync", 3, dict(who, big={"k": "x" * 200000})))
        await ws.recv()
        clients.append((ws, who))
    end, syncs, index, peak = time.time() + seconds, 0, 4, start

    async def run(ws, who):
        nonlocal syncs
        i = index
        while time.time() < end:
            for cmd in ("kv4close", "kv4sync"):
                await ws.send(request(cmd, i, who))
                await ws.recv()
                i += 1
            syncs += 1

    tasks = [asyncio.create_task(run(ws, who)) for ws, who in clients]
    while time.time() < end:
        await asyncio.sleep(1)
        peak = max(peak, srv.db_mb())
    await asyncio.gather(*tasks)
    for ws, _ in clients:
        await ws.close()
    print(f"sessions: {count} sessions made {syncs} full syncs of a 200 KB record in {seconds} s; "
          f"record file {start:.1f} -> peak {peak:.1f} MB (kept replies bounded at "
          f"{srv.settings.get('replyDiskBytes', 0) / (1 << 20):.0f} MiB)")


def attack_kills(bin_dir, kills=200):
    folder = tempfile.mkdtemp(prefix="holdout-kills-")
    env = dict(os.environ, HOLDOUT_DATA_DIR=folder)
    holdout = os.path.join(bin_dir, "holdout")
    first = subprocess.run([holdout], env=env, capture_output=True, text=True)
    player = [l for l in first.stdout.splitlines() if l.startswith("holdout: player")]
    broken = 0
    for i in range(kills):
        p = subprocess.Popen([holdout], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(random.uniform(0, 0.15))
        p.kill()
        p.wait()
        again = subprocess.run([holdout], env=env, capture_output=True, text=True)
        ok = again.returncode == 0 and "ERR_AUTH" not in again.stderr
        broken += 0 if ok else 1
    print(f"kills: {kills} random kills of holdout; runs after them that could not sign in: "
          f"{broken}; first player: {player[0] if player else '?'}")


def main():
    bin_dir = sys.argv[1]
    chosen = sys.argv[2:] or ["record", "log", "silent", "deaf", "resume", "sessions", "kills"]
    for name in chosen:
        if name == "kills":
            attack_kills(bin_dir)
            continue
        srv = Server(bin_dir, {"replyDiskBytes": 8 << 20} if name == "sessions" else None)
        try:
            asyncio.run({"record": attack_record, "log": attack_log, "silent": attack_silent,
                         "deaf": attack_deaf, "resume": attack_resume,
                         "sessions": attack_sessions}[name](srv))
        finally:
            srv.stop()


if __name__ == "__main__":
    main()
