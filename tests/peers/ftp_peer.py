"""FTP peer for the tests: pyftpdlib on 127.0.0.1, port 0.

usage: ftp_peer.py ROOT USER PASSWORD [--active-ok] [--anonymous] [--stall VERB]...
                  [--auth-fail-delay SECONDS] [--no-rename-over] [--no-rename]
                  [--rnfr-502] [--drop-after-aside] [--raw-names]
                  [--drop-upload-after BYTES] [--throttle BYTES] [--short-retr BYTES]
                  [--no-size] [--hide-dot-files] [--hide-dot-files-always]
                  [--no-overwrite] [--no-delete-aside] [--no-delete-part]
                  [--hold-rename-in] [--stall-after-aside] [--stall-first VERB SUFFIX]
                  [--stall-while VERB FILE] [--drop-first VERB SUFFIX] [--commands FILE]
                  [--no-mdtm] [--mdtm-blind-to-dot-files]
                  [--drop-plain-upload-after BYTES] [--hold-plain-upload-after BYTES]
                  [--refuse-delete-once] [--no-dot-names] [--drop-after-rnto SUFFIX]
                  [--hold-after-rnto SUFFIX] [--drop-while VERB TEXT FILE] [--refusals FILE]
                  [--pass-replies FILE] [--port N] [--user USER PASSWORD HOME]...
                  [--silent-while FILE] [--answer VERB SUFFIX REPLY]
Prints "PORT <n>" once listening.
  --active-ok               PORT and EPRT are served; without it they are refused with
                            "502 Active mode is not allowed here.", so a test sees a
                            client that asks for active mode where it should not
  --port N                  listens on port N instead of a free one (a server started
                            again where the versions recorded it)
  --user USER PASSWORD HOME a further account, locked in its own home folder HOME (as
                            ROOT is the first one's), with the same rights
  --anonymous               anonymous log-ins are accepted too (read-only)
  --stall VERB              the server never answers that command (a silent server)
  --auth-fail-delay SECONDS how long a wrong password waits for its 530 (default 3)
  --no-rename-over          RNTO onto an existing file is refused with 550, as some
                            servers do
  --no-rename               the user has no right to rename (pyftpdlib answers RNFR
                            "550 Not enough privileges.")
  --rnfr-502                RNFR is answered "502 Command not implemented."
  --drop-after-aside        the first rename onto a hidden name (one that starts with
                            ".") is done and answered, then the control connection closes
  --raw-names               names are the file system's bytes, whatever their encoding:
                            listings, replies and command arguments carry them as they
                            are (a name that is no UTF-8 is listed and taken back in its
                            own bytes), and OPTS UTF8 ON is accepted
  --drop-upload-after BYTES the first upload that brings this many bytes loses its
                            control and data connections at once (what it wrote stays)
  --throttle BYTES          data connections read and write at most this many bytes a
                            second on average (pyftpdlib's throttled handler)
  --short-retr BYTES        RETR sends at most this many bytes of a file (from the REST
                            offset on), closes the data connection cleanly and answers
                            226, as a server or a middlebox that cuts a transfer short;
                            SIZE still tells the whole size
  --no-size                 SIZE is refused (502), as servers without it do; the reply
                            to RETR states no byte count either
  --hide-dot-files          a plain LIST leaves out names that start with "." (LIST -a
                            shows them), as many servers do by default
  --hide-dot-files-always   LIST leaves them out even when asked with -a
  --no-overwrite            STOR onto an existing file is refused with 550
  --no-delete-aside         DELE of a name that ends in ".prev" is refused with 550
  --no-delete-part          DELE of a name that ends in ".part" is refused with 550
  --hold-rename-in          once a file has been renamed aside (onto a new hidden name),
                            the next RNTO is heard and never answered; "HOLDING" is
                            printed then. Once only: later renames are answered
  --stall-after-aside       once a rename onto a hidden name (one that starts with ".")
                            is done and answered, that connection answers no further
                            command (other connections are served as usual)
  --stall-first VERB SUFFIX the first VERB command whose argument ends with SUFFIX is
                            heard and never answered; later ones are answered
  --stall-while VERB FILE   that command is heard and never answered while FILE exists,
                            as a server that stops answering for a while
  --drop-first VERB SUFFIX  the first VERB command whose argument ends with SUFFIX closes
                            the control connection unanswered; later ones are answered
  --no-mdtm                 MDTM is answered "502 Command not implemented.", as servers
                            without it do
  --mdtm-blind-to-dot-files MDTM of a name that starts with "." is answered 550, as if no
                            such file were there (LIST -a still shows it)
  --drop-plain-upload-after BYTES
                            as --drop-upload-after, for uploads to a name that does not
                            start with "." only
  --hold-plain-upload-after BYTES
                            the first upload to a name that does not start with "." stops
                            reading once this many bytes are in (what it wrote stays);
                            "HOLDING" is printed then
  --refuse-delete-once      the first DELE of a name that ends in ".prev" is answered
                            "450 Not allowed." (and nothing is deleted); later ones are
                            done, as a server that refuses once in passing
  --no-dot-names            names that start with "." or hold "\" are refused with
                            "553 Prohibited file name: <name>" (STOR, RNFR, RNTO, DELE,
                            MKD), as some servers do by default
  --drop-after-rnto SUFFIX  the first RNTO whose argument ends with SUFFIX that the server
                            does is done, and the control connection closes before its
                            answer is sent (a rename whose answer is lost)
  --hold-after-rnto SUFFIX  the same, but the connection stays open and the answer never
                            comes; "HOLDING" is printed then
  --drop-while VERB TEXT FILE
                            while FILE exists, a VERB command whose argument holds TEXT
                            closes the control connection unanswered, as a line that
                            drops whenever the test asks
  --refusals FILE           the refusals among --no-rename, --no-rename-over, --no-overwrite,
                            --no-delete-aside and --no-delete-part that FILE holds (separated
                            by blanks) are in force while it holds them, besides those given:
                            the file is read at each command, so a test switches them
  --pass-replies FILE       each PASS takes the first line of FILE, which then leaves the
                            file: "ok" lets the log-in go on as usual, "drop" closes the
                            control connection unanswered, any other line is the reply
                            (a 530 of a server at its limit of clients, a 421 that then
                            closes the connection). A line that starts with "always " stays
                            and answers every PASS from then on. No line: as usual
  --silent-while FILE       while FILE exists, a new connection is accepted and hears
                            nothing: no greeting, no answer to what it sends (a server that
                            takes connections and never greets)
  --answer VERB SUFFIX REPLY
                            a VERB command whose argument (without one: the current folder)
                            ends with SUFFIX is answered REPLY and not done, as a server that
                            refuses it ("550 Permission denied." for a folder the account
                            may not enter or list)
  --commands FILE           each command line the server receives is added to FILE as it
                            comes (a password as "PASS ****"), for a test to read what a
                            client asked
"""
import os
import socket
import sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib import handlers
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer

root, user, password = sys.argv[1:4]
options = sys.argv[4:]
stalled = set()
auth_fail_delay = None
anonymous = False
no_rename_over = False
no_rename = False
rnfr_502 = False
drop_after_aside = False
raw_names = False
drop_upload_after = None
throttle = 0
short_retr = None
no_size = False
stall_after_aside = False
stall_first = None
stall_while = []
drop_first = None
drop_while = []
hide_dot_files = None
no_overwrite = False
no_delete_aside = False
no_delete_part = False
hold_rename_in = False
no_mdtm = False
mdtm_blind_to_dot_files = False
commands_file = None
silent_while = []
answers = []
drop_plain_after = None
hold_plain_after = None
refuse_delete_once = False
no_dot_names = False
drop_after_rnto = None
hold_after_rnto = None
refusals_file = None
pass_replies = None
listen_port = 0
more_users = []
active_ok = False
i = 0
while i < len(options):
    if options[i] == "--stall" and i + 1 < len(options):
        stalled.add(options[i + 1].upper())
        i += 1
    elif options[i] == "--anonymous":
        anonymous = True
    elif options[i] == "--active-ok":
        active_ok = True
    elif options[i] == "--no-rename-over":
        no_rename_over = True
    elif options[i] == "--no-rename":
        no_rename = True
    elif options[i] == "--rnfr-502":
        rnfr_502 = True
    elif options[i] == "--drop-after-aside":
        drop_after_aside = True
    elif options[i] == "--no-size":
        no_size = True
    elif options[i] == "--stall-after-aside":
        stall_after_aside = True
    elif options[i] == "--stall-first" and i + 2 < len(options):
        stall_first = (options[i + 1].upper(), options[i + 2])
        i += 2
    elif options[i] == "--stall-while" and i + 2 < len(options):
        stall_while.append((options[i + 1].upper(), options[i + 2]))
        i += 2
    elif options[i] == "--drop-while" and i + 3 < len(options):
        drop_while.append((options[i + 1].upper(), options[i + 2], options[i + 3]))
        i += 3
    elif options[i] == "--silent-while" and i + 1 < len(options):
        silent_while.append(options[i + 1])
        i += 1
    elif options[i] == "--answer" and i + 3 < len(options):
        answers.append((options[i + 1].upper(), options[i + 2], options[i + 3]))
        i += 3
    elif options[i] == "--drop-first" and i + 2 < len(options):
        drop_first = (options[i + 1].upper(), options[i + 2])
        i += 2
    elif options[i] == "--hide-dot-files":
        hide_dot_files = "plain"
    elif options[i] == "--hide-dot-files-always":
        hide_dot_files = "always"
    elif options[i] == "--no-overwrite":
        no_overwrite = True
    elif options[i] == "--no-delete-aside":
        no_delete_aside = True
    elif options[i] == "--no-delete-part":
        no_delete_part = True
    elif options[i] == "--hold-rename-in":
        hold_rename_in = True
    elif options[i] == "--no-mdtm":
        no_mdtm = True
    elif options[i] == "--mdtm-blind-to-dot-files":
        mdtm_blind_to_dot_files = True
    elif options[i] == "--commands" and i + 1 < len(options):
        commands_file = options[i + 1]
        i += 1
    elif options[i] == "--drop-plain-upload-after" and i + 1 < len(options):
        drop_plain_after = int(options[i + 1])
        i += 1
    elif options[i] == "--hold-plain-upload-after" and i + 1 < len(options):
        hold_plain_after = int(options[i + 1])
        i += 1
    elif options[i] == "--refuse-delete-once":
        refuse_delete_once = True
    elif options[i] == "--pass-replies" and i + 1 < len(options):
        pass_replies = options[i + 1]
        i += 1
    elif options[i] == "--refusals" and i + 1 < len(options):
        refusals_file = options[i + 1]
        i += 1
    elif options[i] == "--no-dot-names":
        no_dot_names = True
    elif options[i] == "--drop-after-rnto" and i + 1 < len(options):
        drop_after_rnto = options[i + 1]
        i += 1
    elif options[i] == "--hold-after-rnto" and i + 1 < len(options):
        hold_after_rnto = options[i + 1]
        i += 1
    elif options[i] == "--raw-names":
        raw_names = True
    elif options[i] == "--drop-upload-after" and i + 1 < len(options):
        drop_upload_after = int(options[i + 1])
        i += 1
    elif options[i] == "--throttle" and i + 1 < len(options):
        throttle = int(options[i + 1])
        i += 1
    elif options[i] == "--short-retr" and i + 1 < len(options):
        short_retr = int(options[i + 1])
        i += 1
    elif options[i] == "--auth-fail-delay" and i + 1 < len(options):
        auth_fail_delay = float(options[i + 1])
        i += 1
    elif options[i] == "--port" and i + 1 < len(options):
        listen_port = int(options[i + 1])
        i += 1
    elif options[i] == "--user" and i + 3 < len(options):
        more_users.append(tuple(options[i + 1:i + 4]))
        i += 3
    i += 1


def refusing(flag):
    """Whether the refusals file holds the option now."""
    if refusals_file is None:
        return False
    try:
        with open(refusals_file, encoding="utf8") as f:
            return flag in f.read().split()
    except OSError:
        return False


def next_pass_reply():
    """The scripted answer to this PASS ("" for the usual one)."""
    try:
        with open(pass_replies, encoding="utf8") as f:
            lines = f.read().splitlines()
    except OSError:
        return ""
    if not lines:
        return ""
    if lines[0].startswith("always "):
        return lines[0][len("always "):]
    with open(pass_replies, "w", encoding="utf8") as f:
        f.write("".join(line + "\n" for line in lines[1:]))
    return lines[0]


class DroppingDTPHandler(ThrottledDTPHandler):
    dropped = False
    read_limit = throttle
    write_limit = throttle

    held = False
    holding = False  # this connection reads no more

    def plain(self):
        name = getattr(self.file_obj, "name", "") or ""
        return not os.path.basename(str(name)).startswith(".")

    def readable(self):
        if self.holding:
            return False
        return ThrottledDTPHandler.readable(self)

    def handle_read(self):
        if self.holding:
            return
        ThrottledDTPHandler.handle_read(self)
        limit = drop_upload_after
        if drop_plain_after is not None and self.receive and self.plain():
            limit = drop_plain_after
        if (limit is not None and not DroppingDTPHandler.dropped and self.receive
                and self.tot_bytes_received >= limit
                and (drop_plain_after is None or self.plain())):
            DroppingDTPHandler.dropped = True
            self.file_obj.flush()
            control = self.cmd_channel
            control.close()  # ends this data connection too
            return
        if (hold_plain_after is not None and not DroppingDTPHandler.held and self.receive
                and self.plain() and self.tot_bytes_received >= hold_plain_after):
            DroppingDTPHandler.held = True
            self.holding = True
            self.file_obj.flush()
            print("HOLDING", flush=True)

    handle_read_event = handle_read  # what the I/O loop calls


class ShortFile:
    """A file opened for RETR that ends after short_retr bytes from where it was placed."""

    def __init__(self, f):
        self._f = f
        self._left = short_retr

    def seek(self, *args):
        self._left = short_retr
        return self._f.seek(*args)

    def read(self, size=-1):
        if self._left <= 0:
            return b""
        size = self._left if size is None or size < 0 else min(size, self._left)
        chunk = self._f.read(size)
        self._left -= len(chunk)
        return chunk

    def __getattr__(self, name):
        return getattr(self._f, name)


def hidden(path):
    """A name that starts with "." (where a file is put aside)."""
    return os.path.basename(path).startswith(".")


def hidden_and_there(path):
    """A hidden name a file now stands under: a rename aside has been done."""
    return hidden(path) and os.path.lexists(path)


class FS(AbstractedFS):
    def listdir(self, path):
        names = AbstractedFS.listdir(self, path)
        if hide_dot_files == "always" or (hide_dot_files == "plain"
                                          and not getattr(self.cmd_channel, "list_all", False)):
            names = [n for n in names if not n.startswith(".")]
        return names

    def open(self, filename, mode):
        f = AbstractedFS.open(self, filename, mode)
        if short_retr is not None and "r" in mode and "+" not in mode:
            return ShortFile(f)
        return f


class Handler(FTPHandler):
    stalled_first = False
    dropped_first = False
    stalled_after_aside = False
    dropped_after_rnto = False

    silent = False

    def handle(self):
        if any(os.path.exists(flag) for flag in silent_while):
            self.silent = True  # accepted, never greeted
            return
        return FTPHandler.handle(self)

    def pre_process_command(self, line, cmd, arg):
        if self.silent:
            return
        if commands_file is not None:
            with open(commands_file, "a", encoding="utf8", errors="surrogateescape") as f:
                f.write(("PASS ****" if cmd == "PASS" else line) + "\n")
        if cmd in stalled or self.stalled_after_aside:
            return  # heard, never answered
        if cmd == "PASS" and pass_replies is not None:
            reply = next_pass_reply()
            if reply == "drop":
                self.close()
                return
            if reply and reply != "ok":
                self.respond(reply)
                if reply.startswith("421"):
                    self.close_when_done()
                return
        if any(cmd == verb and os.path.exists(flag) for verb, flag in stall_while):
            return
        if any(cmd == verb and text in (arg or "") and os.path.exists(flag)
               for verb, text, flag in drop_while):
            self.close()
            return
        if (drop_first is not None and not Handler.dropped_first and cmd == drop_first[0]
                and (arg or "").endswith(drop_first[1])):
            Handler.dropped_first = True
            self.close()
            return
        if (stall_first is not None and not Handler.stalled_first and cmd == stall_first[0]
                and (arg or "").endswith(stall_first[1])):
            Handler.stalled_first = True
            return
        if (no_dot_names and cmd in ("STOR", "RNFR", "RNTO", "DELE", "MKD", "APPE")
                and arg and (os.path.basename(arg.rstrip("/")).startswith(".") or "\\" in arg)):
            self.respond("553 Prohibited file name: %s" % arg)
            return
        for verb, suffix, reply in answers:
            target = arg if arg and not arg.startswith("-") else self.fs.cwd
            if cmd == verb and target.rstrip("/").endswith(suffix):
                self.respond(reply)
                return
        if cmd in ("PORT", "EPRT") and not active_ok:
            self.respond("502 Active mode is not allowed here.")
            return
        if cmd == "LIST":
            self.list_all = arg.strip().lower() in ("-a", "-al", "-la")
        return FTPHandler.pre_process_command(self, line, cmd, arg)

    dropped_after_aside = False
    moved_aside = False
    held = False
    list_all = False


    def ftp_STOR(self, file, mode="w"):
        if (no_overwrite or refusing("--no-overwrite")) and os.path.lexists(file):
            self.respond("550 Cannot overwrite an existing file.")
            return
        return FTPHandler.ftp_STOR(self, file, mode)

    refused_delete = False

    def ftp_DELE(self, path):
        if refuse_delete_once and not Handler.refused_delete and path.endswith(".prev"):
            Handler.refused_delete = True
            self.respond("450 Not allowed.")
            return
        if (((no_delete_aside or refusing("--no-delete-aside")) and path.endswith(".prev"))
                or ((no_delete_part or refusing("--no-delete-part")) and path.endswith(".part"))):
            self.respond("550 Not allowed.")
            return
        return FTPHandler.ftp_DELE(self, path)

    def ftp_RNFR(self, path):
        if rnfr_502:
            self.respond("502 Command not implemented.")
            return
        if refusing("--no-rename"):
            self.respond("550 Not enough privileges.")
            return
        return FTPHandler.ftp_RNFR(self, path)

    def ftp_MDTM(self, path):
        if no_mdtm:
            self.respond("502 Command not implemented.")
            return
        if mdtm_blind_to_dot_files and hidden(path):
            self.respond("550 No such file or directory.")
            return
        return FTPHandler.ftp_MDTM(self, path)

    def ftp_SIZE(self, path):
        if no_size:
            self.respond("502 Command not implemented.")
            return
        return FTPHandler.ftp_SIZE(self, path)

    def ftp_RNTO(self, path):
        if hold_rename_in and Handler.moved_aside and not Handler.held:
            Handler.held = True
            print("HOLDING", flush=True)
            return  # heard, never answered
        if hold_rename_in and not Handler.held and self._rnfr and hidden(path) \
                and not os.path.lexists(path) and os.path.lexists(self._rnfr) and not hidden(self._rnfr):
            Handler.moved_aside = True
        if (no_rename_over or refusing("--no-rename-over")) and self._rnfr and os.path.lexists(path):
            self._rnfr = None
            self.respond("550 Cannot rename onto an existing file.")
            return
        for suffix, hold in ((drop_after_rnto, False), (hold_after_rnto, True)):
            if (suffix is not None and not Handler.dropped_after_rnto and self._rnfr
                    and path.endswith(suffix)):
                Handler.dropped_after_rnto = True
                source, self._rnfr = self._rnfr, None
                self.run_as_current_user(self.fs.rename, source, path)
                if hold:
                    print("HOLDING", flush=True)
                else:
                    self.close()
                return
        result = FTPHandler.ftp_RNTO(self, path)
        if stall_after_aside and hidden_and_there(path):
            self.stalled_after_aside = True
        if drop_after_aside and not Handler.dropped_after_aside and hidden_and_there(path):
            Handler.dropped_after_aside = True
            self.close_when_done()
        return result

    def push(self, s):
        if not raw_names:
            return FTPHandler.push(self, s)
        # Paths in replies go out in the bytes the file system holds.
        return handlers.asynchat.async_chat.push(self, s.encode("utf8", "surrogateescape"))

    def ftp_OPTS(self, line):
        if raw_names and line.strip().upper() == "UTF8 ON":
            self.respond("200 Always in UTF8 mode.")
            return
        return FTPHandler.ftp_OPTS(self, line)


authorizer = DummyAuthorizer()
authorizer.add_user(user, password, root, perm="elradmwMT" if no_rename else "elradfmwMT")
for more_user, more_password, home in more_users:
    authorizer.add_user(more_user, more_password, home, perm="elradmwMT" if no_rename else "elradfmwMT")
if anonymous:
    authorizer.add_anonymous(root)
handler = Handler
handler.dtp_handler = DroppingDTPHandler
handler.abstracted_fs = FS
handler.authorizer = authorizer
handler.passive_ports = None
handler.permit_foreign_addresses = False
if raw_names:
    handler.unicode_errors = "surrogateescape"
if auth_fail_delay is not None:
    handler.auth_failed_timeout = auth_fail_delay
# SO_REUSEPORT lets the test that started the server keep its port bound while the server
# is stopped (connections are refused then), so that no other socket on the machine takes
# the port before the server is started again on it.
listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
listener.bind(("127.0.0.1", listen_port))
listener.listen(100)
server = FTPServer(listener, handler)
print("PORT %d" % server.socket.getsockname()[1], flush=True)
server.serve_forever(timeout=0.2)
