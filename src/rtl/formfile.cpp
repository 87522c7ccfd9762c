/*
 * Reads a whole file into a string, and saves a string by writing a temporary file beside the
 * target and renaming it over the target, so the target holds either the old content or the new.
 * Every failure becomes EReadError or EWriteError, carrying the path and the system's error text.
 * Once the temporary file exists, a failed save removes it.
 */
#include "velmysql/rtl/formfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace velmysql {

namespace {

std::string Reason(int err) { return std::strerror(err); }

}  // namespace

std::string ReadTextFile(const std::string& Path) {
    // Reads in 64 KiB chunks until end of file, retrying interrupted reads and closing the
    // descriptor before throwing.
    const int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw EReadError("Cannot open " + Path + ": " + Reason(errno));
    std::string text;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            throw EReadError("Cannot read " + Path + ": " + Reason(err));
        }
        if (n == 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return text;
}

void SaveTextFile(const std::string& Path, const std::string& Text) {
    // The temporary file must be in the same directory for the rename to replace the old
    // file in one step.
    std::vector<char> tmp(Path.begin(), Path.end());
    const char suffix[] = ".tmp-XXXXXX";
    // sizeof suffix includes the terminating zero, which makes tmp a C string that mkstemp can
    // fill in.
    tmp.insert(tmp.end(), suffix, suffix + sizeof suffix);  // with the terminating zero
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) throw EWriteError("Cannot save " + Path + ": " + Reason(errno));
    const std::string tmpName(tmp.data());
    auto fail = [&](int err) {
        ::close(fd);
        ::unlink(tmpName.c_str());
        throw EWriteError("Cannot save " + Path + ": " + Reason(err));
    };
    struct stat old {};
    mode_t mode;
    // An existing file's permission bits carry over to the replacement; a new file gets 0644 less
    // the umask.
    if (::stat(Path.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        // umask can only be read by setting it, so it is set to zero and put back at once.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0644 & ~mask;
    }
    if (::fchmod(fd, mode) != 0) fail(errno);
    size_t done = 0;
    while (done < Text.size()) {
        ssize_t n = ::write(fd, Text.data() + done, Text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that returns zero counts as EIO, so the loop cannot spin without progress.
        if (n <= 0) fail(n < 0 ? errno : EIO);
        done += static_cast<size_t>(n);
    }
    // The data reaches the disk before rename makes the name point to it.
    if (::fsync(fd) != 0) fail(errno);
    // A failed close is handled here rather than through fail, which would close the descriptor a
    // second time.
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmpName.c_str());
        throw EWriteError("Cannot save " + Path + ": " + Reason(err));
    }
    if (::rename(tmpName.c_str(), Path.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmpName.c_str());
        throw EWriteError("Cannot save " + Path + ": " + Reason(err));
    }
}

}  // namespace velmysql
