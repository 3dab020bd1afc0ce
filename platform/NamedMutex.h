#pragma once
// A name that exists while one process holds it: the single-instance rule of the
// program. Held through a lock on a file in the user's runtime folder, so it goes away
// with the process however that ends.
#include <string>

namespace Platform {

// The user's private folder for sockets and locks ($XDG_RUNTIME_DIR, or a folder of
// ours under /tmp that only the user may enter), as a file-system path, without a
// trailing '/'. Created when missing.
std::string RuntimeFolder();

// Any thread. Owned by its creator; the name is held until the object is destroyed.
class CNamedMutex {
public:
    // `name` is GBK; characters other than letters, digits, '-', '_' and '.' are
    // replaced in the file name, so any text can name a mutex.
    explicit CNamedMutex(const std::string& name);
    ~CNamedMutex();
    CNamedMutex(const CNamedMutex&) = delete;
    CNamedMutex& operator=(const CNamedMutex&) = delete;

    // True when another process held the name already (this object then holds nothing).
    bool AlreadyExists() const { return m_alreadyExists; }

private:
    int m_fd = -1;
    bool m_alreadyExists = false;
};

} // namespace Platform
