/*
 * Holds a name as an exclusive flock on a lock file in the user's runtime folder, tried once
 * without waiting, with m_fd at or above 0 only while this object has the lock.
 */
#include "platform/NamedMutex.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/CLocale.h"
#include "platform/Diagnostics.h"

namespace Platform {

std::string RuntimeFolder()
{
    if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && *dir) {
        struct stat info {};
        if (::stat(dir, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid())
            return dir;
    }
    const std::string dir = FormatC("/tmp/habiro-runtime-%u", static_cast<unsigned>(::getuid()));
    ::mkdir(dir.c_str(), 0700);
    // Refuse a folder someone else made for us: its sockets could be anybody's.
    struct stat info {};
    // lstat looks at the entry itself, so a symbolic link is not taken for a folder even when it
    // points to one.
    if (::lstat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        Diag("RuntimeFolder: " + dir + " is not the user's own folder");
    else if ((info.st_mode & 0077) != 0)
        ::chmod(dir.c_str(), 0700);
    return dir;
}

CNamedMutex::CNamedMutex(const std::string& name)
{
    std::string file;
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        file += plain ? c : '_';
    }
    const std::string path = RuntimeFolder() + "/" + file + ".lock";
    // Close-on-exec matters because a flock belongs to the open file: a started program that
    // inherited the descriptor would keep the name held after this process ends.
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        Diag("CNamedMutex: cannot open " + path);
        return;
    }
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        // errno is read before close(), which may change it.
        m_alreadyExists = errno == EWOULDBLOCK;
        ::close(m_fd);
        m_fd = -1;
    }
}

CNamedMutex::~CNamedMutex()
{
    if (m_fd >= 0)
        ::close(m_fd); // closing releases the lock
}

} // namespace Platform
