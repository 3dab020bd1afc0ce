/*
 * Asks for the path of a picture to save, through a Qt file dialog or through an answer that
 * RunModal obtains without it. The '|' separated filter is turned into Qt's form for the dialog,
 * and its original text also goes to the calls that find the start folder and note the choice.
 * DoModal sets the path only on a confirmed, non-empty answer, so callers should look at its
 * result before using the path.
 */
#include "app/dialogs/DlgAttach.h"

#include <QFileDialog>
#include <QStringList>

#include "platform/CommonDialogs.h"
#include "platform/ModalUi.h"
#include "platform/Text.h"

namespace {

// "PNG图像 (*png)|*.png|BMP 图像(*bmp)|*.bmp||" as Qt's name filters: each description
// without its own bracket, followed by its real pattern.
QStringList NameFilters(const std::string& filter)
{
    // The example above splits into six parts, the last two empty. The pairs at 0 and 2 become
    // filters, the first as "PNG图像 (*.png)", and the pair at 4 is dropped for its empty pattern.
    const QStringList parts = Platform::ToQString(filter).split('|');
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        QString patterns = parts[i + 1];
        if (patterns.isEmpty())
            continue;
        // Qt separates the patterns of one filter with blanks, so "*.jpg;*.jpeg" becomes "*.jpg
        // *.jpeg".
        patterns.replace(';', ' ');
        const int bracket = description.indexOf('(');
        if (bracket >= 0)
            description.truncate(bracket);
        filters << description.trimmed() + " (" + patterns + ")";
    }
    return filters;
}

} // namespace

CDlgAttach::CDlgAttach(void*, const std::string& fileName, const std::string& filter)
    : m_fileName(fileName), m_filter(filter),
      m_flags(Platform::OFN_HIDEREADONLY | Platform::OFN_OVERWRITEPROMPT)
{
}

int CDlgAttach::DoModal()
{
    Platform::ModalRequest request;
    request.kind = "ImageSaveDialog";
    request.title = "另存为";
    request.text = m_fileName;
    // The lambda runs inside this call, so capturing `this` is enough; it returns its choice and
    // leaves the members alone.
    const Platform::ModalAnswer answer = Platform::RunModal(
        request,
        [this] {
            QFileDialog dialog;
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setFileMode(QFileDialog::AnyFile);
            dialog.setDefaultSuffix("bmp");
            const QStringList filters = NameFilters(m_filter);
            if (!filters.isEmpty())
                dialog.setNameFilters(filters);
            // A name that carries a folder already says where to start, so only a bare name gets
            // the start folder looked up for this filter.
            if (m_fileName.find_first_of("/\\") == std::string::npos)
                dialog.setDirectory(Platform::ToQString(Platform::FileDialogStartFolder(m_filter)));
            if (!m_fileName.empty())
                dialog.selectFile(Platform::ToQString(m_fileName));
            if (!(m_flags & Platform::OFN_OVERWRITEPROMPT))
                dialog.setOption(QFileDialog::DontConfirmOverwrite);
            Platform::ModalAnswer chosen{Platform::IDCANCEL, ""};
            if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
                chosen.code = Platform::IDOK;
                chosen.text = Platform::FromFsPath(dialog.selectedFiles().first().toStdString());
            }
            return chosen;
        },
        Platform::ModalAnswer{Platform::IDCANCEL, ""});
    // Every confirmed name is taken as it is (the overwrite question is the dialog's).
    if (answer.code == Platform::IDOK && !answer.text.empty()) {
        m_path = answer.text;
        Platform::NoteFileDialogChoice(m_filter, m_path);
        return 1;
    }
    return 2;
}
