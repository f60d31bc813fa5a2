"""What reaches a namespace's cards while a with block runs: every UDP
datagram and EtherType 0x0842 frame, as tests/wake/capture.py writes them
(one JSON object each), read back when the block ends."""
import json
import os
import subprocess
import sys
import tempfile
import time

CAPTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "wake", "capture.py")


class SegmentCapture:
    """`enter` is the argv prefix that runs a command in the namespace
    (ip netns exec NAME); `magic` the hex of the magic packet that
    magic() picks out."""

    def __init__(self, enter, magic):
        self.enter, self.magic_hex = list(enter), magic

    def __enter__(self):
        fd, self.path = tempfile.mkstemp(prefix="netrouse-capture-")
        os.close(fd)
        self.proc = subprocess.Popen(self.enter + [sys.executable, CAPTURE, self.path], stdout=subprocess.PIPE)
        self.proc.stdout.readline()
        return self

    def __exit__(self, *exc):
        time.sleep(0.3)  # the last frames
        self.proc.kill()
        self.proc.wait()
        with open(self.path) as f:
            self.frames = [json.loads(line) for line in f if line.startswith("{")]
        os.unlink(self.path)

    def magic(self):
        """The frames carrying the magic packet (IPv6 and IPv4 noise left out)."""
        return [f for f in self.frames if self.magic_hex in f.get("payload", "")]
