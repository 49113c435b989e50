#!/usr/bin/env python3
"""Copies standard input to standard output, each line led by the monotonic time it arrived."""

import sys
import time

for line in sys.stdin:
    sys.stdout.write(f"{time.monotonic():.3f} {line}")
    sys.stdout.flush()
