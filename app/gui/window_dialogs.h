// Every dialog the window opens and every hand-off to the desktop, behind one interface so
// that tests put a scripted stand-in in its place and never block on a modal dialog.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QDialog;
class QMessageBox;
class QWidget;

namespace vellasto {

class WindowDialogs {
public:
    virtual ~WindowDialogs() = default;
    // A message box captioned "Information" with the information icon and an OK button.
    virtual void Information(QWidget* parent, const QString& text) = 0;
    // The same box with `details` behind its "Show Details..." button.
    virtual void Information(QWidget* parent, const QString& text, const QString& details) = 0;
    // A message box captioned "Confirmation" with the question icon, Yes and No; true for Yes.
    virtual bool Confirmation(QWidget* parent, const QString& text) = 0;
    // The folder dialog with `headline`; nullopt when cancelled.
    virtual std::optional<QString> ChooseFolder(QWidget* parent, const QString& headline,
                                                const QString& startFolder) = 0;
    // The open dialog for adding files (several at once, existing files only), opened in
    // `startFolder`; empty when cancelled.
    virtual QStringList ChooseFiles(QWidget* parent, const QString& filter,
                                    const QString& startFolder) = 0;
    // Shows `dialog` and waits until it is closed.
    virtual void ShowModal(QDialog& dialog) = 0;
    // Hands a web address, a mail address or a local file to the desktop's default handler.
    virtual bool OpenUrl(const QString& url) = 0;
};

// The message boxes as the window shows them: "Information" with its icon and OK, or
// "Confirmation" with the question icon, Yes and No (No is the default button).
std::unique_ptr<QMessageBox> MakeInformationBox(QWidget* parent, const QString& text);
std::unique_ptr<QMessageBox> MakeConfirmationBox(QWidget* parent, const QString& text);

// The real dialogs of the desktop.
class QtWindowDialogs : public WindowDialogs {
public:
    void Information(QWidget* parent, const QString& text) override;
    void Information(QWidget* parent, const QString& text, const QString& details) override;
    bool Confirmation(QWidget* parent, const QString& text) override;
    std::optional<QString> ChooseFolder(QWidget* parent, const QString& headline,
                                        const QString& startFolder) override;
    QStringList ChooseFiles(QWidget* parent, const QString& filter,
                            const QString& startFolder) override;
    void ShowModal(QDialog& dialog) override;
    bool OpenUrl(const QString& url) override;
};

}  // namespace vellasto
