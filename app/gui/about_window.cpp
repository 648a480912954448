/*
 * Builds a small fixed-size dialog and hands clicks on its two links to the openUrl_ callback. The
 * link labels carry no real address: the click handlers take it from webSite_ and supportMail_,
 * which are also shown as tooltips. Centre is a separate step for the caller, as the constructor
 * sets no position.
 */
#include "app/gui/about_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/gui/icons.h"

namespace vellasto {

namespace {

QLabel* LinkLabel(const QString& text, QWidget* parent) {
    // The "#" target only makes the text a link, so that linkActivated fires. Escaping keeps
    // characters such as "&" or "<" in `text` from being read as markup.
    auto* label =
        new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(text.toHtmlEscaped()), parent);
    // The keyboard flag lets the links be focused and activated without a mouse.
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

}  // namespace

TFormAbout::TFormAbout(QString webSite, QString supportMail,
                       std::function<void(const QString&)> openUrl, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint),
      webSite_(std::move(webSite)),
      supportMail_(std::move(supportMail)),
      openUrl_(std::move(openUrl)) {
    setWindowTitle(QStringLiteral("About"));

    auto* icon = new QLabel(this);
    icon->setPixmap(ProgramIcon().pixmap(64, 64));
    auto* name = new QLabel(QStringLiteral("Vellasto"), this);
    QFont big = name->font();
    // Scales from the font in use, so the name follows the desktop's setting: 10 points become 16.
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    name->setFont(big);
    auto* version = new QLabel(QStringLiteral("Version " VELLASTO_VERSION), this);
    Label2 = LinkLabel(QStringLiteral("Visit Quorva Software Website"), this);
    Label3 = LinkLabel(QStringLiteral("Contact Support Department"), this);
    Label2->setToolTip(webSite_);
    Label3->setToolTip(supportMail_);
    SpeedButton1 = new QPushButton(QStringLiteral("OK"), this);
    // Lets Enter press OK.
    SpeedButton1->setDefault(true);

    auto* text = new QVBoxLayout;
    text->addWidget(name);
    text->addWidget(version);
    text->addSpacing(8);
    text->addWidget(Label2);
    text->addWidget(Label3);
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addSpacing(12);
    top->addLayout(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(SpeedButton1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    // Holds the dialog at the size its contents ask for, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(Label2, &QLabel::linkActivated, this, [this] { Label2Click(); });
    connect(Label3, &QLabel::linkActivated, this, [this] { Label3Click(); });
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
}

void TFormAbout::Label2Click() {
    // Calling an empty std::function throws, so without a callback the click does nothing.
    if (openUrl_) openUrl_(webSite_);
}

void TFormAbout::Label3Click() {
    if (!openUrl_) return;
    // The scheme is added only when missing, so supportMail_ may be given as a bare address or as
    // a complete mailto link.
    openUrl_(supportMail_.startsWith(QStringLiteral("mailto:")) ? supportMail_
                                                                : "mailto:" + supportMail_);
}

void TFormAbout::Centre() {
    // The size must be settled first, since the position is worked out from it. With the parent's
    // centre at (500, 400), a 300 by 200 window goes to (350, 300). Without a parent the window is
    // not moved.
    adjustSize();
    if (QWidget* owner = parentWidget()) {
        const QRect frame = owner->frameGeometry();
        move(frame.center() - QPoint(width() / 2, height() / 2));
    }
}

}  // namespace vellasto
