#include "app/gui/window_dialogs.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

namespace vellasto {

void QtWindowDialogs::Information(QWidget* parent, const QString& text) {
    QMessageBox::information(parent, QStringLiteral("Information"), text);
}

bool QtWindowDialogs::Confirmation(QWidget* parent, const QString& text) {
    return QMessageBox::question(parent, QStringLiteral("Confirmation"), text,
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

std::optional<QString> QtWindowDialogs::ChooseFolder(QWidget* parent, const QString& headline,
                                                     const QString& startFolder) {
    const QString folder =
        QFileDialog::getExistingDirectory(parent, headline, startFolder, QFileDialog::ShowDirsOnly);
    if (folder.isEmpty()) return std::nullopt;
    return folder;
}

QStringList QtWindowDialogs::ChooseFiles(QWidget* parent, const QString& filter) {
    // getOpenFileNames allows several files and only existing ones.
    return QFileDialog::getOpenFileNames(parent, QString(), QString(), filter);
}

void QtWindowDialogs::ShowModal(QDialog& dialog) {
    dialog.exec();
}

bool QtWindowDialogs::OpenUrl(const QString& url) {
    const QUrl target = url.startsWith('/') ? QUrl::fromLocalFile(url) : QUrl(url);
    return QDesktopServices::openUrl(target);
}

}  // namespace vellasto
