#include "web/transfer/ArchiveExtract.h"

#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Text.h"

namespace {

struct ArchiveCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveCloser>;

std::string_view LastComponent(std::string_view path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A file beside the output that becomes the output only by Commit; removed otherwise.
class PendingFile {
public:
    explicit PendingFile(std::string fsOutput) : m_output(std::move(fsOutput)) {}
    ~PendingFile() { Discard(); }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Copies the current entry's data from `a` into a new temporary file; the one
    // written before (an earlier entry of the same name) goes. More than `maxBytes`
    // stops the copy.
    ExtractStatus Write(archive* a, std::int64_t maxBytes)
    {
        Discard();
        std::string name = m_output + ".XXXXXX";
        const int fd = ::mkstemp(name.data());
        if (fd < 0)
            return ExtractStatus::WriteFailed;
        m_temp = std::move(name);
        ::fchmod(fd, 0644);
        char buffer[64 * 1024];
        std::int64_t total = 0;
        for (;;) {
            const la_ssize_t got = archive_read_data(a, buffer, sizeof buffer);
            if (got == 0)
                break;
            if (got < 0) {
                ::close(fd);
                return ExtractStatus::Broken;
            }
            total += got;
            if (total > maxBytes) {
                ::close(fd);
                return ExtractStatus::TooLarge;
            }
            for (la_ssize_t done = 0; done < got;) {
                const ssize_t put = ::write(fd, buffer + done, static_cast<size_t>(got - done));
                if (put < 0 && errno == EINTR)
                    continue;
                if (put <= 0) {
                    ::close(fd);
                    return ExtractStatus::WriteFailed;
                }
                done += put;
            }
        }
        // On the disk before the rename, so that not even a power cut leaves a model
        // of the right name with the wrong length.
        const bool flushed = ::fsync(fd) == 0;
        if (::close(fd) != 0 || !flushed)
            return ExtractStatus::WriteFailed;
        return ExtractStatus::Written;
    }

    bool HasContent() const { return !m_temp.empty(); }

    bool Commit()
    {
        if (std::rename(m_temp.c_str(), m_output.c_str()) != 0)
            return false;
        m_temp.clear();
        return true;
    }

private:
    void Discard()
    {
        if (!m_temp.empty())
            ::unlink(m_temp.c_str());
        m_temp.clear();
    }

    std::string m_output;
    std::string m_temp;
};

} // namespace

const char* ExtractStatusText(ExtractStatus status)
{
    switch (status) {
    case ExtractStatus::Written: return "written";
    case ExtractStatus::Unreadable: return "not a readable 7z archive";
    case ExtractStatus::Broken: return "archive broken";
    case ExtractStatus::NoMatchingFile: return "no file of that name in the archive";
    case ExtractStatus::WriteFailed: return "output not written";
    case ExtractStatus::TooLarge: return "file in the archive too large";
    }
    return "?";
}

ExtractStatus ExtractArchiveToFile(const std::string& archivePath, const std::string& outputPath,
                                   std::int64_t maxBytes)
{
    ArchivePtr a(archive_read_new());
    if (!a)
        return ExtractStatus::Unreadable;
    archive_read_support_format_7zip(a.get());
    archive_read_support_filter_none(a.get());
    const std::string fsArchive = Platform::ToFsPath(archivePath);
    if (archive_read_open_filename(a.get(), fsArchive.c_str(), 16 * 1024) != ARCHIVE_OK)
        return ExtractStatus::Unreadable;

    const std::string fsOutput = Platform::ToFsPath(outputPath);
    const std::string_view wanted = LastComponent(fsOutput);
    PendingFile pending(fsOutput);
    bool anyHeader = false;
    for (;;) {
        archive_entry* entry = nullptr;
        const int header = archive_read_next_header(a.get(), &entry);
        if (header == ARCHIVE_EOF)
            break;
        if (header != ARCHIVE_OK && header != ARCHIVE_WARN)
            return anyHeader ? ExtractStatus::Broken : ExtractStatus::Unreadable;
        anyHeader = true;
        // The size the archive states is checked before anything is decoded, for every
        // entry: skipped ones are decoded too. The count while copying holds also where
        // none is stated.
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > maxBytes)
            return ExtractStatus::TooLarge;
        const char* name = archive_entry_pathname(entry);
        if (archive_entry_filetype(entry) != AE_IFREG || !name || LastComponent(name) != wanted) {
            // Skipped entries are still decoded, so a broken one later still counts.
            if (archive_read_data_skip(a.get()) != ARCHIVE_OK)
                return ExtractStatus::Broken;
            continue;
        }
        const ExtractStatus written = pending.Write(a.get(), maxBytes);
        if (written != ExtractStatus::Written)
            return written;
    }
    if (!pending.HasContent())
        return ExtractStatus::NoMatchingFile;
    return pending.Commit() ? ExtractStatus::Written : ExtractStatus::WriteFailed;
}
