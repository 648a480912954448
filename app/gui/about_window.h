// The "About" window: the program's icon, name and version, and links to the maker's web
// site and support mail.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QPushButton;

namespace vellasto {

class TFormAbout : public QDialog {
    Q_OBJECT
public:
    // `openUrl` hands an address to the desktop.
    TFormAbout(QString webSite, QString supportMail, std::function<void(const QString&)> openUrl,
               QWidget* parent);

    QLabel* Label2 = nullptr;             // "Visit Quorva Software Website"
    QLabel* Label3 = nullptr;             // "Contact Support Department"
    QPushButton* SpeedButton1 = nullptr;  // "OK"

    void Label2Click();
    void Label3Click();
    void SpeedButton1Click() { accept(); }

    // Places the window centred on its parent.
    void Centre();

private:
    QString webSite_;
    QString supportMail_;
    std::function<void(const QString&)> openUrl_;
};

}  // namespace vellasto
