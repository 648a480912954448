/*
 * Builds and runs the desktop's modal message boxes and file dialogs, and passes addresses to the
 * desktop. The two Make functions only construct a box, so its text, buttons and default can be
 * inspected without blocking; the QtWindowDialogs methods call them and then run exec, which
 * returns once the user has closed the box. Nothing is kept between calls.
 */
#include "app/gui/window_dialogs.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

namespace vellasto {

namespace {

// Messages break their lines with "\n\r"; a text label would show each of the two as a
// line break of its own.
QString DisplayText(QString text) {
    // A lone "\n" is left as it is, so text with ordinary line breaks passes through unchanged.
    return text.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
}

}  // namespace

std::unique_ptr<QMessageBox> MakeInformationBox(QWidget* parent, const QString& text) {
    // The box has a Qt parent as well as its unique_ptr, so the pointer must be released before
    // the parent is destroyed.
    return std::make_unique<QMessageBox>(QMessageBox::Information, QStringLiteral("Information"),
                                         DisplayText(text), QMessageBox::Ok, parent);
}

std::unique_ptr<QMessageBox> MakeConfirmationBox(QWidget* parent, const QString& text) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Question, QStringLiteral("Confirmation"),
                                             DisplayText(text), QMessageBox::Yes | QMessageBox::No,
                                             parent);
    // Pressing Enter without choosing must not confirm anything.
    box->setDefaultButton(QMessageBox::No);
    return box;
}

void QtWindowDialogs::Information(QWidget* parent, const QString& text) {
    MakeInformationBox(parent, text)->exec();
}

void QtWindowDialogs::Information(QWidget* parent, const QString& text, const QString& details) {
    auto box = MakeInformationBox(parent, text);
    box->setDetailedText(details);
    box->exec();
}

bool QtWindowDialogs::Confirmation(QWidget* parent, const QString& text) {
    return MakeConfirmationBox(parent, text)->exec() == QMessageBox::Yes;
}

std::optional<QString> QtWindowDialogs::ChooseFolder(QWidget* parent, const QString& headline,
                                                     const QString& startFolder) {
    const QString folder =
        QFileDialog::getExistingDirectory(parent, headline, startFolder, QFileDialog::ShowDirsOnly);
    // Qt reports a cancelled dialog as an empty string, which becomes nullopt here.
    if (folder.isEmpty()) return std::nullopt;
    return folder;
}

QStringList QtWindowDialogs::ChooseFiles(QWidget* parent, const QString& filter,
                                         const QString& startFolder) {
    // getOpenFileNames allows several files and only existing ones.
    return QFileDialog::getOpenFileNames(parent, QString(), startFolder, filter);
}

void QtWindowDialogs::ShowModal(QDialog& dialog) {
    dialog.exec();
}

bool QtWindowDialogs::OpenUrl(const QString& url) {
    // A path such as "/tmp/a#1.txt" must go through fromLocalFile; parsed as a URL it would have
    // no file scheme and "#1.txt" would become a fragment.
    const QUrl target = url.startsWith('/') ? QUrl::fromLocalFile(url) : QUrl(url);
    return QDesktopServices::openUrl(target);
}

}  // namespace vellasto
