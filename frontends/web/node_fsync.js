// The Node entry's fsync(2), done through Node: the toolchain's own would
// go through a sleep that cannot unwind here, and never reached the disk.
// (Its link(2) is node_link.cpp.)
mergeInto(LibraryManager.library, {
  $QuorlNodeErrno__deps: ['$NODEFS', '$FS'],
  $QuorlNodeErrno: function (e) {
    if (e instanceof FS.ErrnoError) return e.errno;
    if (e.code) return NODEFS.convertNodeCode(e);
    throw e;
  },
  fd_sync__deps: ['$SYSCALLS', '$QuorlNodeErrno'],
  fd_sync__sig: 'ii',
  fd_sync: function (fd) {
    try {
      const stream = SYSCALLS.getStreamFromFD(fd);
      if (stream.nfd !== undefined) require('fs').fsyncSync(stream.nfd);
      return 0;
    } catch (e) {
      return QuorlNodeErrno(e);
    }
  },
});
