// The real file and colour dialogs: Qt's own texts in Chinese once the program installed
// Qt's translations, and a file dialog that starts where the user keeps documents.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <QTimer>

#include "platform/CommonDialogs.h"
#include "platform/Text.h"
#include "platform/tests/support/TestSupport.h"

using namespace Platform;

TEST(CommonDialogsGuiTest, QtsOwnTextsAreChineseAndTheFileDialogStartsInTheDocuments)
{
    ASSERT_TRUE(InstallQtTranslations()) << "qt6-translations-l10n is installed";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), ToQString("取消"));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), ToQString("查找范围："));

    // Started from elsewhere, the dialog does not open in the working folder.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QDir::tempPath()));
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString expected = QDir(documents).exists() ? documents : QDir::homePath();
    QString shown;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            shown = dialog->directory().absolutePath();
            dialog->reject();
        }
    });
    closer.start(20);
    FileDialogRequest request;
    request.fileName = "save";
    request.filter = "存档文件 (*.habi)|*.habi";
    EXPECT_EQ(RunFileDialog(request).result, 2);
    closer.stop();
    QDir::setCurrent(before);
    EXPECT_EQ(shown, QDir(expected).absolutePath());
}
