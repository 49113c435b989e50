#!/usr/bin/env python3
"""A content server on loopback that can be made slow: the handshake and the files of a content
folder, as the school's server serves them, and, while the file SLOW exists, every HTTP answer
paced out over about 1.8 seconds, each pause inside the client's limits. Prints its two ports;
logs each answer with the monotonic times it began and ended. Ends after LIFETIME seconds."""

import os
import socket
import sys
import threading
import time
import urllib.parse

content, slow_flag, log_path, lifetime = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
log_lock = threading.Lock()


def log(line):
    with log_lock, open(log_path, "a") as f:
        f.write(line + "\n")


def listener():
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", 0))
    s.listen(16)
    return s


handshake, http = listener(), listener()
http_port = http.getsockname()[1]


def serve_handshake(conn):
    with conn:
        conn.settimeout(30)
        try:
            while conn.recv(64):
                # Eleven fields, each closed by "$": the HTTP port, then the user and the password.
                conn.sendall(f"conec${http_port}$$$$$$$kolokord$e2e-secret$$".encode())
        except OSError:
            pass


def serve_http(conn):
    with conn:
        conn.settimeout(10)
        began = time.monotonic()
        request = b""
        path = "?"
        slow = False
        try:
            while b"\r\n\r\n" not in request:
                piece = conn.recv(4096)
                if not piece:
                    return
                request += piece
            path = urllib.parse.unquote(request.split(b" ")[1].decode())
            name = os.path.normpath(os.path.join(content, path.lstrip("/")))
            if name.startswith(content) and os.path.isfile(name):
                with open(name, "rb") as f:
                    body = f.read()
                head = [b"HTTP/1.1 200 OK", b"Content-Type: text/plain; charset=windows-1251"]
            else:
                body = b""
                head = [b"HTTP/1.1 404 Not Found"]
            head += [b"Content-Length: " + str(len(body)).encode(), b"Connection: close"]
            slow = os.path.exists(slow_flag)
            for line in head:
                conn.sendall(line + b"\r\n")
                if slow:
                    time.sleep(0.45)
            conn.sendall(b"\r\n" + body)
            log(f"GET {path} {'slow' if slow else 'fast'} {began:.3f} {time.monotonic():.3f}")
        except OSError:
            log(f"CUT {path} {'slow' if slow else 'fast'} {began:.3f} {time.monotonic():.3f}")


def accept(sock, serve):
    while True:
        conn, _ = sock.accept()
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


print(f"handshake port {handshake.getsockname()[1]}", flush=True)
print(f"http port {http_port}", flush=True)
threading.Thread(target=accept, args=(handshake, serve_handshake), daemon=True).start()
threading.Thread(target=accept, args=(http, serve_http), daemon=True).start()
time.sleep(lifetime)
