#!/usr/bin/env python3
"""Hostile and merely bad clients of the content server, on loopback only, for a bounded time.

Usage: hostile_clients.py HANDSHAKE_PORT HTTP_PORT SECONDS

Runs at once, for SECONDS: forty connections that send a request head one byte every two
seconds, header floods, handshake connections that send a byte every twenty seconds, and
handshake requests whose replies are never read. Closed connections are opened again, as an
attacker would. The attackers come from several loopback addresses (other machines of the
school's network) and from the client's own. Prints what it did and exits by itself, or at once
on SIGUSR1 (a test that has seen what it waited for).
"""
import signal
import socket
import sys
import threading
import time

HOST = "127.0.0.1"
SOURCES = ["127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4"]
handshake_port, http_port, seconds = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])
end = time.monotonic() + seconds
counts = {"slow": 0, "flood": 0, "linger": 0, "unread": 0, "closed": 0}
lock = threading.Lock()


def count(what):
    with lock:
        counts[what] += 1


def connect(port, source):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.settimeout(5)
    s.bind((source, 0))
    s.connect((HOST, port))
    return s


def keep_going(kind, port, source, first, then, pause):
    """Sends `first`, then `then` every `pause` seconds, reconnecting whenever closed."""
    while time.monotonic() < end:
        try:
            s = connect(port, source)
            count(kind)
            s.sendall(first)
            while time.monotonic() < end:
                time.sleep(pause)
                s.sendall(then)
        except OSError:
            count("closed")
            time.sleep(0.2)
        finally:
            try:
                s.close()
            except Exception:
                pass


def flood(port, source, head, line, total):
    """Sends `head`, then `line` until `total` bytes went out or the server closed."""
    while time.monotonic() < end:
        try:
            s = connect(port, source)
            count("flood")
            s.sendall(head)
            sent, chunk = 0, line * (65536 // len(line))
            while sent < total and time.monotonic() < end:
                s.sendall(chunk)
                sent += len(chunk)
        except OSError:
            count("closed")
        finally:
            try:
                s.close()
            except Exception:
                pass
        time.sleep(0.5)


threads = []
for i in range(40):
    threads.append(threading.Thread(target=keep_going, args=(
        "slow", http_port, SOURCES[i % len(SOURCES)], b"GET /zvonok/spisok.ini HTTP/1.1\r\n", b"X", 2.0)))
for i in range(200):
    threads.append(threading.Thread(target=keep_going, args=(
        "linger", handshake_port, SOURCES[i % len(SOURCES)], b"f", b"t", 20.0)))
for i in range(2):
    threads.append(threading.Thread(target=flood, args=(
        http_port, SOURCES[i], b"GET / HTTP/1.1\r\nHost: x\r\n", b"X-A: b\r\n", 50 << 20)))
    threads.append(threading.Thread(target=flood, args=(
        handshake_port, SOURCES[i + 1], b"", b"ftmtsMlsy\r\n", 20 << 20)))
stopped = threading.Event()
signal.signal(signal.SIGUSR1, lambda *_: stopped.set())
for t in threads:
    t.daemon = True
    t.start()
while time.monotonic() < end and not stopped.is_set():
    stopped.wait(0.5)
print("hostile clients:", counts, flush=True)
