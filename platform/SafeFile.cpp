/*
 * Fills a mkstemp file in the target's own folder, gives it the target's mode, syncs and closes
 * it, then renames it over the target. Sharing the folder keeps the rename within one file system,
 * where it is atomic. A step that fails after mkstemp unlinks the temporary, and the target is
 * untouched until the rename. A process killed midway leaves its temporary behind, which the
 * clean-up function recognises by the name pattern mkstemp produces.
 */
#include "platform/SafeFile.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Diagnostics.h"
#include "platform/Text.h"

namespace Platform {

namespace {

// Returns false so that a caller can report and leave in one statement. The error comes in as a
// value because clean-up calls made before this one may change errno.
bool Fail(const std::string& path, const char* step, int error)
{
    Diag("WriteFileSafely() 无法写入文件 " + path + "：" + step + " " +
         FromUtf8(std::strerror(error)));
    return false;
}

// An existing regular file with mode 0600 gives 0600; with no such file and a umask of 022 the
// result is 0666 & ~022 = 0644.
mode_t FileMode(const std::string& target)
{
    struct stat old;
    if (stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        return old.st_mode & 07777;
    const mode_t mask = umask(0); // umask can only be read by setting it
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

bool RemoveStaleTemporaries(const std::string& path)
{
    const std::string target = ToFsPath(path);
    const std::size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
    // The dot belongs to the prefix: for "data/a.txt" the folder is "data" and the prefix
    // "a.txt.", so "a.txt.Ab3xY9" matches while "a.txt.bak" is too short.
    const std::string prefix = (slash == std::string::npos ? target : target.substr(slash + 1)) + ".";
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return false;
    bool removed = false;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // mkstemp's six letters and digits after the name and a dot.
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        bool temporary = true;
        for (std::size_t i = prefix.size(); i < name.size(); ++i)
            if (!std::isalnum(static_cast<unsigned char>(name[i])))
                temporary = false;
        if (temporary && unlink((folder + "/" + name).c_str()) == 0) {
            Diag("RemoveStaleTemporaries() 删除了中断的保存留下的临时文件 " + FromFsPath(folder + "/" + name));
            removed = true;
        }
    }
    closedir(dir);
    return removed;
}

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
        // write may take fewer bytes than asked, so each round goes on from what is already
        // written: if 4 of 10 bytes were taken, the next call offers 6 from offset 4.
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return abandon("write");
        }
        written += static_cast<std::size_t>(n);
    }
    // The mode the old file had (mkstemp makes the new one 0600); a new file gets what
    // creating it would have given (0666 less the umask).
    if (fchmod(fd, FileMode(target)) != 0)
        return abandon("fchmod");
    if (fsync(fd) != 0)
        return abandon("fsync");
    // abandon is not used from here on, because it would close the descriptor a second time.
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
    // A folder that cannot be opened or synced does not change the result, since the target
    // already has its new content.
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

} // namespace Platform
