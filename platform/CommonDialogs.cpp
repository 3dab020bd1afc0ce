/*
 * Runs the file and colour dialogs as modal requests and remembers where the next file dialog
 * should start. Each dialog is built inside a lambda given to RunModal, and its outcome comes back
 * as a code and a text that are decoded after RunModal returns, so a scripted answer takes the
 * same path as a real one. An accepted file path also updates a locked map keyed by the filter
 * text, which the next dialog with the same filter reads.
 */
#include "platform/CommonDialogs.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QTranslator>

#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/ModalUi.h"
#include "platform/Text.h"

namespace Platform {

// Walks the '|' parts two at a time: "A (*.x)|*.x||" splits into "A (*.x)", "*.x", "" and "", so
// the second pair is empty and skipped. A last part without a partner is dropped.
QStringList FileDialogNameFilters(const std::string& filter)
{
    const QStringList parts = ToQString(filter).split('|');
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        // Qt expects blanks between the patterns inside the brackets: "*.jpeg;*.png" becomes
        // "*.jpeg *.png".
        const QString patterns = parts[i + 1].trimmed().replace(';', ' ');
        if (description.isEmpty() && patterns.isEmpty())
            continue;
        // The description's own "(...)" may differ from the patterns; Qt would filter by it.
        const int open = description.lastIndexOf('(');
        if (open >= 0 && description.endsWith(')'))
            description = description.left(open).trimmed();
        filters << description + " (" + patterns + ")";
    }
    return filters;
}

bool InstallQtTranslations()
{
    static QTranslator* translator = nullptr; // lives as long as the application
    if (translator)
        return true;
    auto* loaded = new QTranslator(QCoreApplication::instance());
    if (!loaded->load(QStringLiteral("qtbase_zh_CN"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // The static pointer stays null here, so a later call tries the load again.
        delete loaded;
        return false;
    }
    QCoreApplication::installTranslator(loaded);
    translator = loaded;
    return true;
}

std::string PathExtension(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.find_last_of('.');
    // A dot before the last separator belongs to a folder name: "a.b/c" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    return path.substr(dot + 1);
}

namespace {

// The folder of the last file chosen, by the dialog's filter (one filter per kind of
// file: designs, plan pictures and drawings, images). Any thread asks; the lock keeps it.
std::mutex g_lastFoldersLock;
// Filter text to GBK folder, the closing separator included.
std::map<std::string, std::string> g_lastFolders;

} // namespace

void NoteFileDialogChoice(const std::string& filter, const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos)
        return;
    std::lock_guard<std::mutex> lock(g_lastFoldersLock);
    // The separator is kept, so "/d/plan.habi" stores "/d/"; FileDialogStartFolder returns it as
    // it stands.
    g_lastFolders[filter] = path.substr(0, slash + 1);
}

std::string FileDialogStartFolder(const std::string& filter)
{
    {
        std::lock_guard<std::mutex> lock(g_lastFoldersLock);
        const auto last = g_lastFolders.find(filter);
        // The folder may have been removed since it was noted; its entry stays and counts again if
        // the folder comes back.
        if (last != g_lastFolders.end() && QDir(ToQString(last->second)).exists())
            return last->second;
    }
    // Where the user keeps documents, not the program's working folder.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return FromQString(QDir(documents).exists() ? documents : QDir::homePath()) + "/";
}

FileDialogAnswer RunFileDialog(const FileDialogRequest& request)
{
    ModalRequest modal;
    modal.kind = "FileDialog";
    modal.title = request.open ? "打开" : "另存为";
    modal.text = request.fileName;
    const ModalAnswer answer = RunModal(
        modal,
        [&] {
            QFileDialog dialog;
            dialog.setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
            dialog.setFileMode(request.open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
            if (!request.defaultExt.empty())
                dialog.setDefaultSuffix(ToQString(request.defaultExt));
            const QString name = ToQString(request.fileName);
            if (!name.contains('/') && !name.contains('\\'))
                dialog.setDirectory(ToQString(FileDialogStartFolder(request.filter)));
            if (!request.fileName.empty())
                dialog.selectFile(name);
            const QStringList filters = FileDialogNameFilters(request.filter);
            if (!filters.isEmpty())
                dialog.setNameFilters(filters);
            // The default flags 6 (2 + 4) contain this bit, so Qt asks before overwriting; with
            // flags 4 it does not.
            if (!(request.flags & OFN_OVERWRITEPROMPT))
                dialog.setOption(QFileDialog::DontConfirmOverwrite);
            ModalAnswer chosen;
            chosen.code = IDCANCEL;
            if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
                chosen.code = IDOK;
                // The answer text is GBK, as a scripted answer's is, so the code after RunModal
                // need not tell them apart.
                chosen.text = FromFsPath(dialog.selectedFiles().first().toStdString());
            }
            return chosen;
        },
        ModalAnswer{IDCANCEL, ""});
    FileDialogAnswer result;
    result.result = answer.code == IDOK ? 1 : 2;
    if (result.result == 1) {
        result.path = answer.text;
        result.extension = PathExtension(answer.text);
        NoteFileDialogChoice(request.filter, answer.text);
    }
    return result;
}

int RunColorDialog(HWND, int, int& color)
{
    ModalRequest modal;
    modal.kind = "ColorDialog";
    modal.text = std::to_string(color);
    const int initial = color;
    const ModalAnswer answer = RunModal(
        modal,
        [&] {
            // Red sits in the lowest byte: 255 gives pure red, 0xFF0000 pure blue.
            const QColor start(initial & 0xFF, (initial >> 8) & 0xFF, (initial >> 16) & 0xFF);
            const QColor chosen = QColorDialog::getColor(start);
            ModalAnswer result;
            // getColor returns an invalid colour when the user cancels.
            result.code = chosen.isValid() ? IDOK : IDCANCEL;
            // Packed back in the same order: red 255, green 128, blue 0 gives 255 + 32768 = 33023.
            if (chosen.isValid())
                result.text =
                    std::to_string(chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16));
            return result;
        },
        ModalAnswer{IDCANCEL, ""});
    if (answer.code != IDOK)
        return 2;
    char* end = nullptr;
    const long value = std::strtol(answer.text.c_str(), &end, 10);
    // A text that does not start with a number, or a value outside 24 bits, leaves `color` as it
    // was, though the answer is still 1.
    if (end != answer.text.c_str() && value >= 0 && value <= 0xFFFFFF)
        color = static_cast<int>(value);
    return 1;
}

} // namespace Platform
