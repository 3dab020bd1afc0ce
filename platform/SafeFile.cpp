#include "platform/SafeFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Diagnostics.h"
#include "platform/Text.h"

namespace Platform {

namespace {

bool Fail(const std::string& path, const char* step, int error)
{
    Diag("WriteFileSafely() 无法写入文件 " + path + "：" + step + " " +
         FromUtf8(std::strerror(error)));
    return false;
}

} // namespace

bool WriteFileSafely(const std::string& path, std::string_view bytes)
{
    const std::string target = ToFsPath(path);
    const std::size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
    std::string temporary = target + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
        return Fail(path, "mkstemp", errno);
    const auto abandon = [&](const char* step) {
        const int error = errno;
        close(fd);
        unlink(temporary.c_str());
        return Fail(path, step, error);
    };
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return abandon("write");
        }
        written += static_cast<std::size_t>(n);
    }
    // Readable as the old file was (mkstemp makes it 0600).
    if (fchmod(fd, 0644) != 0)
        return abandon("fchmod");
    if (fsync(fd) != 0)
        return abandon("fsync");
    if (close(fd) != 0) {
        const int error = errno;
        unlink(temporary.c_str());
        return Fail(path, "close", error);
    }
    if (rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        unlink(temporary.c_str());
        return Fail(path, "rename", error);
    }
    // The rename itself reaches the disk with the folder.
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

} // namespace Platform
