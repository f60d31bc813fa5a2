"""English words inside Chinese sentences, in the lines Netrouse writes.

A line is a Chinese sentence when it holds a Chinese character. What may
stand in one besides Chinese: names (programs, products, cmdlets, files,
paths, keys before "="), technical terms written in capitals or with
digits (MAC, IPv4, 802.1X), options and commands, and data quoted or
shown as it is. Any other English word is reported with its line.
"""
import re

CHINESE = re.compile(r"[\u3400-\u9fff]")
# Data shown as it is: quoted texts and the bracketed stream names.
QUOTED = re.compile(r'"(?:[^"\\]|\\.)*"|“[^”]*”|`[^`]*`|\'[^\']*\'')
# Programs and options in a command shown to be typed; the values after
# them are judged as any other token (data has digits, colons, slashes).
COMMAND = re.compile(r"(?<![\w-])--?[A-Za-z][\w-]*")
# Names and data written without blanks: anything with a digit, an
# underscore, a dot, a slash, a colon, a backslash or a plus, and settings
# written key=value as their files have them.
TOKEN = re.compile(r"[A-Za-z0-9_.:/\\+*?$%{}\[\]@#~<>|=-]+")
KEY = re.compile(r"^[A-Za-z0-9_.:-]+=")
WORD = re.compile(r"^[A-Za-z][a-z]*(?:'[a-z]+)?$")

# Names of programs, products, files and people's words for them that are
# lower-case or capitalised like ordinary words.
NAMES = {
    # programs and their parts
    "ethtool", "udev", "udevd", "systemd", "networkd", "netplan", "ifupdown", "ifup", "ifdown", "cron",
    "crontab", "sudo", "root", "setcap", "libnm", "tcpdump", "inetd", "nftables", "iptables", "firewalld",
    "ufw", "dbus", "wpa", "supplicant", "renderer", "dispatcher", "generator", "sysv", "init", "rc",
    "wineserver", "wine", "netrouse", "powercfg", "bcdedit", "arp", "cmd", "curl",
    # netrouse-relay's commands, and systemctl's that reach it
    "serve", "pin", "token", "add", "list", "revoke", "systemctl", "reload",
    # files known by their names
    "hosts", "ethers",
    # products and makers
    "Linux", "Windows", "Debian", "Ubuntu", "Realtek", "Intel", "Broadcom", "Dell", "Lenovo", "Intel",
    "Hyper", "Npcap", "Wireshark", "Ansible", "Chromium", "Raspberry", "Pi", "Home", "Assistant",
    "PowerShell", "Explorer",
    # words of the system that are its data: ethtool's wake letters and
    # the kernel's and the card's states shown as they are
    "wol", "on", "off", "g", "d", "p", "u", "m", "b", "a", "s", "f", "pumbg", "pumbag", "pg", "ug", "up", "down",
    "enabled", "disabled", "mem", "deep", "freeze", "shallow", "disk", "standby",
}


def strip_data(line):
    line = QUOTED.sub(" ", line)
    line = COMMAND.sub(" ", line)
    return line


def plain_words(line):
    """The words of a line that are neither names nor data."""
    found = []
    for token in TOKEN.findall(strip_data(line)):
        if KEY.match(token):
            continue  # a setting as its file writes it (wake-on-lan=default): data
        if token.startswith("="):
            token = token[1:]  # a value after a Chinese key is the program's own word
        if not WORD.match(token) or token in NAMES or token.lower() in NAMES:
            continue
        if token.isupper() or len(token) == 1:
            continue
        found.append(token)
    return found


def english_words(line):
    """English words in a Chinese sentence, or a sentence in English: a
    line without Chinese that holds two or more plain English words."""
    words = plain_words(line)
    if CHINESE.search(line):
        return words
    return words if len(words) >= 2 else []


def offending_lines(text, exempt=lambda line: False):
    out = []
    for line in text.splitlines():
        if exempt(line):
            continue
        words = english_words(line)
        if words:
            out.append((line, words))
    return out
