"""Slow folder peer for the tests: mounts BACKING at MOUNT (a user-space file system) and
passes every call through, but takes written bytes at no more than RATE bytes a second
in all, as a slow disk or network share does. Prints "READY" once the folder is mounted.
With FLUSH_LOG given, each flush to disk asked of a file (fsync, fdatasync) appends the
file's path below MOUNT, and a line break, to that file.
It ends when the folder is unmounted, or unmounts it itself when the process that started
it has gone. Needs the right to mount (root) and /dev/fuse."""
import errno
import os
import subprocess
import sys
import threading
import time

from fusepy import FUSE, FuseOSError, Operations

backing, mount, rate = sys.argv[1], sys.argv[2], float(sys.argv[3])
flush_log = sys.argv[4] if len(sys.argv) > 4 and sys.argv[4] else None


class SlowFolder(Operations):
    def __init__(self):
        self.pace = threading.Lock()

    def path(self, p):
        return os.path.join(backing, p.lstrip("/"))

    def init(self, path):
        print("READY", flush=True)

    def __call__(self, op, *args):
        try:
            return super().__call__(op, *args)
        except OSError as e:
            raise FuseOSError(e.errno or errno.EIO)

    def access(self, p, mode):
        if not os.access(self.path(p), mode):
            raise FuseOSError(errno.EACCES)

    def getattr(self, p, fh=None):
        st = os.lstat(self.path(p))
        return {k: getattr(st, k) for k in ("st_atime", "st_ctime", "st_gid", "st_mode", "st_mtime",
                                            "st_nlink", "st_size", "st_uid")}

    def readdir(self, p, fh):
        return [".", ".."] + os.listdir(self.path(p))

    def readlink(self, p):
        return os.readlink(self.path(p))

    def mkdir(self, p, mode):
        return os.mkdir(self.path(p), mode)

    def rmdir(self, p):
        return os.rmdir(self.path(p))

    def unlink(self, p):
        return os.unlink(self.path(p))

    def rename(self, old, new):
        return os.rename(self.path(old), self.path(new))

    def chmod(self, p, mode):
        return os.chmod(self.path(p), mode)

    def chown(self, p, uid, gid):
        return os.chown(self.path(p), uid, gid)

    def utimens(self, p, times=None):
        return os.utime(self.path(p), times)

    def truncate(self, p, length, fh=None):
        with open(self.path(p), "r+") as f:
            f.truncate(length)

    def statfs(self, p):
        st = os.statvfs(self.path(p))
        return {k: getattr(st, k) for k in ("f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail",
                                            "f_ffree", "f_files", "f_flag", "f_frsize", "f_namemax")}

    def open(self, p, flags):
        return os.open(self.path(p), flags)

    def create(self, p, mode, fi=None):
        return os.open(self.path(p), os.O_RDWR | os.O_CREAT | os.O_EXCL, mode)

    def read(self, p, size, offset, fh):
        return os.pread(fh, size, offset)

    def write(self, p, data, offset, fh):
        with self.pace:
            time.sleep(len(data) / rate)
        return os.pwrite(fh, data, offset)

    def flush(self, p, fh):
        return 0

    def fsync(self, p, datasync, fh):
        if flush_log:
            with self.pace, open(flush_log, "a") as log:
                log.write(p + "\n")
        return 0

    def release(self, p, fh):
        return os.close(fh)


def unmount_when_orphaned(parent):
    while os.getppid() == parent:
        time.sleep(0.5)
    subprocess.run(["umount", "-l", mount], check=False)
    os._exit(0)


threading.Thread(target=unmount_when_orphaned, args=(os.getppid(),), daemon=True).start()
FUSE(SlowFolder(), mount, foreground=True, nothreads=False, big_writes=True, max_write=131072)
