// The Windows half of the system module, run under Wine by wine_test.sh (not a gtest program:
// the native build takes every *_test.cpp for one): the POSIX calls the
// game makes must mean on Windows what they mean on Linux. system_check FOLDER (an empty folder);
// prints each failed check and ends with status 1 when there is one.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "system/files.h"

namespace {

int failures = 0;

void Check(bool ok, const char* what) {
  if (ok) return;
  std::printf("FAILED: %s (errno %d: %s)\n", what, errno, std::strerror(errno));
  ++failures;
}

bool Write(const std::string& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return close(fd) == 0 && ok;
}

std::string Read(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return "(none)";
  std::string text(4096, '\0');
  const ssize_t n = read(fd, text.data(), text.size());
  close(fd);
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  const std::string a = dir + "/a.txt", b = dir + "/b.txt", c = dir + "/c.txt";

  // Binary I/O: a line end and Ctrl+Z come back as written.
  const std::string bytes = std::string("one\ntwo\r\n\x1a three", 17);
  Check(Write(a, bytes) && Read(a) == bytes, "bytes come back as written");

  // rename replaces the target, as POSIX's does.
  Check(Write(b, "old") && rename(a.c_str(), b.c_str()) == 0 && Read(b) == bytes,
        "rename over an existing file replaces it");
  Check(access(a.c_str(), F_OK) != 0, "rename leaves no source behind");

  // RENAME_NOREPLACE refuses a taken name and leaves both files.
  Check(Write(c, "c") && renameat2(AT_FDCWD, c.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE) != 0 &&
            errno == EEXIST && Read(b) == bytes && Read(c) == "c",
        "RENAME_NOREPLACE refuses a taken name");

  // A file's lock keeps a second locker out at once and lets it in after.
  const int first = open(b.c_str(), O_RDWR), second = open(b.c_str(), O_RDWR);
  Check(flock(first, LOCK_EX | LOCK_NB) == 0, "a file's lock is taken");
  Check(flock(second, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK, "a file's lock is held");
  Check(Read(b) == bytes, "a file's lock stops no reader");
  close(first);
  Check(flock(second, LOCK_EX | LOCK_NB) == 0, "a file's lock goes with its descriptor");
  close(second);

  // A folder's lock likewise, and it stops nobody from making files in the folder.
  const int folder1 = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  const int folder2 = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  Check(folder1 >= 0 && folder2 >= 0, "a folder opens");
  Check(flock(folder1, LOCK_EX | LOCK_NB) == 0, "a folder's lock is taken");
  Check(flock(folder2, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK, "a folder's lock is held");
  Check(Write(dir + "/d.txt", "d"), "a locked folder takes new files");
  close(folder1);
  Check(flock(folder2, LOCK_EX | LOCK_NB) == 0, "a folder's lock goes with its descriptor");
  close(folder2);
  Check(open(b.c_str(), O_RDONLY | O_DIRECTORY) < 0 && errno == ENOTDIR, "O_DIRECTORY on a file");

  // A folder reads as one: stat says so, writing to it says EISDIR.
  struct stat st {};
  Check(stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode), "stat sees a folder");
  Check(open(dir.c_str(), O_WRONLY) < 0 && errno == EISDIR, "writing a folder is EISDIR");

  // Two names of one file are one file; two files are two.
  struct stat one {}, other {}, linked {};
  Check(link(b.c_str(), (dir + "/b-link.txt").c_str()) == 0, "a hard link is made");
  Check(stat(b.c_str(), &one) == 0 && stat((dir + "/b-link.txt").c_str(), &linked) == 0 &&
            stat(c.c_str(), &other) == 0,
        "stat of three names");
  Check(one.st_dev == linked.st_dev && one.st_ino == linked.st_ino && one.st_nlink == 2,
        "two names of one file are one file");
  Check(!(one.st_dev == other.st_dev && one.st_ino == other.st_ino), "two files are two");

  // Names beyond ASCII, through every call.
  const std::string wide = dir + "/spiel \xc3\xb6 \xe6\xb8\xb8\xe6\x88\x8f.txt";
  Check(Write(wide, "w") && Read(wide) == "w", "a UTF-8 name is written and read");
  Check(rename(wide.c_str(), (wide + ".moved").c_str()) == 0 && Read(wide + ".moved") == "w",
        "a UTF-8 name is renamed");

  // Forbidden characters and missing drives are errors, not crashes.
  Check(open((dir + "/a<b?.txt").c_str(), O_WRONLY | O_CREAT, 0644) < 0 && errno == EINVAL,
        "a forbidden character is EINVAL");
  Check(open("Q:\\nowhere\\x.txt", O_RDONLY) < 0 && errno == ENOENT, "a missing drive is ENOENT");

  // mkdtemp makes a fresh folder each time.
  std::string t1 = dir + "/tmp-XXXXXX", t2 = t1;
  Check(mkdtemp(t1.data()) && mkdtemp(t2.data()) && t1 != t2 && stat(t1.c_str(), &st) == 0 &&
            S_ISDIR(st.st_mode),
        "mkdtemp makes two fresh folders");

  // A file shared into a replay's folder reads as the original, with no symbolic link.
  Check(mkdir((dir + "/replay").c_str()) == 0 && ShareFile(b, dir + "/replay/b.txt") &&
            Read(dir + "/replay/b.txt") == bytes,
        "a file is shared into another folder");

  // fsync flushes a file and passes over a folder.
  const int synced = open(b.c_str(), O_WRONLY);
  Check(fsync(synced) == 0, "fsync of a file");
  close(synced);
  const int dirfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  Check(fsync(dirfd) == 0, "fsync of a folder");
  close(dirfd);

  std::printf("system_check: %s\n", failures ? "failed" : "all passed");
  return failures ? 1 : 0;
}
