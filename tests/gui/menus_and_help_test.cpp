// Menus, the list's pop-up menu, the options dialog, About, the help page and the web links.
#include <QFileInfo>

#include "app/gui/about_window.h"
#include "app/gui/desktop_settings.h"
#include "app/gui/help_window.h"
#include "app/gui/options_dialog.h"
#include "gui_test_support.h"

using namespace vellasto;
using namespace vellasto::test;

namespace {

// Drives the main window through its menu actions and checks what comes of them: menu contents,
// the options dialog, the links and the help page. The window tests create a TempConfig first,
// then a WindowUnderTest, trigger actions, and read the widgets or what w.Dialogs has recorded,
// such as opened addresses and messages. Items flattens a menu into strings, with "-" for a
// separator, so that a whole menu compares with one literal list and a moved item fails the test.
// The last test needs no main window and calls OpenHelpPage directly.
QStringList Items(QMenu* menu) {
    QStringList items;
    // The texts as shown, without their mnemonic marks.
    for (QAction* action : menu->actions())
        items << (action->isSeparator() ? "-" : action->text().remove('&'));
    return items;
}

}  // namespace

class MenusAndHelpTest : public QObject {
    Q_OBJECT
private slots:
    void MenusHoldTheirItemsInOrder() {
        TempConfig config;
        WindowUnderTest w;
        QStringList titles;
        for (QAction* action : w->menuBar()->actions()) titles << action->text().remove('&');
        QCOMPARE(titles, (QStringList{"File", "Options", "Help"}));
        QCOMPARE(Items(w->File1), (QStringList{"Add Files", "-", "Convert", "-", "Exit"}));
        QCOMPARE(Items(w->Options1), QStringList{"Set Options"});
        QCOMPARE(Items(w->Help1), (QStringList{"Open Help File", "-",
                                               "Visit Quorva Software Website", "-", "About"}));
        QCOMPARE(Items(w->PopupMenu1),
                 (QStringList{"Check All Items", "Uncheck All Items", "-", "Remove Selected Item",
                              "Clear All Items", "-", "Play Selected File"}));
        // Compares pointers, not texts: the accessor has to hand out the very action that sits in
        // the pop-up menu.
        QCOMPARE(w->PlaySelectedFileAction(), w->PlaySelectedFile1);
        // Unlike the menus, the tool bar is compared without its separators and with its texts
        // unaltered, so the trailing space in "Clear All " has to match too.
        QStringList tools;
        for (QAction* action : w->ToolBar1->actions())
            if (!action->isSeparator()) tools << action->text();
        QCOMPARE(tools, (QStringList{"Add File", "Remove File", "Clear All ", "Stop", "Start"}));
    }

    void OptionsDialogIsNotModalAndSharesTheChoices() {
        TempConfig config;
        WindowUnderTest w;
        w->SetGeneralOptions1->trigger();
        TForm4& options = w->OptionsDialog();
        QVERIFY(options.isVisible());
        QVERIFY(!options.isModal());
        QCOMPARE(options.windowTitle(), QString("Additional Options"));
        QVERIFY(options.windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(options.ComboAspectRatio->count(), 3);
        QCOMPARE(options.ComboAspectRatio->itemText(1), QString("4:3 (Standard)"));
        // A choice made in the dialog has to reach both the model and the main window's own combo
        // box.
        options.ComboAspectRatio->setCurrentIndex(2);
        options.ComboLetterBox->setCurrentIndex(1);
        QCOMPARE(w->Model().ComboAspectRatio.ItemIndex(), 2);
        QCOMPARE(w->ComboAspectRatio->currentIndex(), 2);
        QCOMPARE(w->ComboLetterBox->currentIndex(), 1);
        // A change of the model from elsewhere shows in the dialog as well.
        w->Model().ComboAspectRatio.SetItemIndex(0);
        // The action is triggered again while the dialog is still open, so the combo is checked
        // after a repeated trigger.
        w->SetGeneralOptions1->trigger();
        QCOMPARE(options.ComboAspectRatio->currentIndex(), 0);
        options.Button1->click();
        QVERIFY(!options.isVisible());
    }

    void HelpAboutAndLinks() {
        TempConfig config;
        {
            // The addresses are settings: a stored one replaces the default.
            JsonSettingsStore store(config.SettingsPath());
            store.WriteString("Website", "https://example.org/v");
            // Flushed before the window below is created, so that the stored address is on disk
            // when the window starts.
            QVERIFY(store.Flush());
        }
        WindowUnderTest w;
        w->OpenHelpFile1->trigger();
        QCOMPARE(w.Dialogs.OpenedUrls.size(), 1);
        // Comparing the end of the path leaves the folder before it open. The recorded text is a
        // plain path, which is why QFileInfo can test it directly.
        QVERIFY(w.Dialogs.OpenedUrls.front().endsWith("/share/vellasto/help.html"));
        QVERIFY(QFileInfo::exists(w.Dialogs.OpenedUrls.front()));
        QVERIFY(w.Dialogs.Informations.isEmpty());

        w->VisitOurWebsite1->trigger();
        QCOMPARE(w.Dialogs.OpenedUrls.back(), QString("https://example.org/v"));

        w->About1->trigger();
        QCOMPARE(w.Dialogs.ModalCount, 1);
        TFormAbout& about = w->AboutWindow();
        QCOMPARE(about.windowTitle(), QString("About"));
        QVERIFY(about.Label2->text().contains("Visit Quorva Software Website"));
        QVERIFY(about.Label3->text().contains("Contact Support Department"));
        about.Label2Click();
        QCOMPARE(w.Dialogs.OpenedUrls.back(), QString("https://example.org/v"));
        about.Label3Click();
        // No support address was stored, so the default applies, with "mailto:" put before it. The
        // index ties this line to the order of kDesktopSettingValues.
        QCOMPARE(w.Dialogs.OpenedUrls.back(),
                 QString("mailto:") + kDesktopSettingValues[1].Default);
        for (const DesktopSettingValue& value : kDesktopSettingValues)
            QVERIFY(!QString(value.Name).isEmpty());
    }

    void HelpWithoutABrowserOpensInAWindowOfItsOwn() {
        TempConfig config;
        WindowUnderTest w;
        // The scripted call now reports failure but still records the address, hence the one entry
        // expected below.
        w.Dialogs.OpenUrlWorks = false;
        w->OpenHelpFile1->trigger();
        QCOMPARE(w.Dialogs.OpenedUrls.size(), 1);  // the browser was tried first
        QVERIFY(w.Dialogs.Informations.isEmpty());
        // The lookup works because the help window is a descendant of the main window in Qt's
        // object tree.
        auto* help = w->findChild<THelpWindow*>();
        QVERIFY(help);
        QVERIFY(help->isVisible());
        QVERIFY(!help->isModal());
        QCOMPARE(help->windowTitle(), QString("Vellasto Help"));
        QVERIFY(help->Browser->toPlainText().contains("Converting files step by step"));
        // A link inside the page moves within it.
        QCOMPARE(help->Browser->source().fileName(), QString("help.html"));
        // A URL with nothing but a fragment is resolved against the current page, so help.html
        // stays the source. The scroll bar must leave 0, which shows that the view really moved.
        help->Browser->setSource(QUrl("#problems"));
        QCOMPARE(help->Browser->source().fragment(), QString("problems"));
        QVERIFY(help->Browser->verticalScrollBar()->value() > 0);

        // Asked again: the same window comes back.
        help->close();
        // The pointer is used again after close(), so closing must hide the window and not delete
        // it.
        w->OpenHelpFile1->trigger();
        QCOMPARE(w->findChildren<THelpWindow*>().size(), 1);
        QVERIFY(help->isVisible());

        // With a browser, no window of our own is needed.
        help->close();
        w.Dialogs.OpenUrlWorks = true;
        w->OpenHelpFile1->trigger();
        QVERIFY(!help->isVisible());
    }

    void AMissingHelpPageIsAMessage() {
        ScriptedDialogs dialogs;
        QWidget parent;
        // Both rounds must give the same message, whether or not a browser works. Informations is
        // cleared per round so that it holds one message; OpenedUrls is not, so it must stay empty
        // throughout.
        for (bool browser : {true, false}) {
            dialogs.OpenUrlWorks = browser;
            dialogs.Informations.clear();
            OpenHelpPage(&parent, dialogs, "/nonexistent/help.html");
            QCOMPARE(dialogs.Informations,
                     QStringList{"The help page \"/nonexistent/help.html\" cannot be opened."});
            QVERIFY(dialogs.OpenedUrls.isEmpty());
            QVERIFY(!parent.findChild<THelpWindow*>() ||
                    !parent.findChild<THelpWindow*>()->isVisible());
        }
    }
};

VELLASTO_GUI_TEST_MAIN(MenusAndHelpTest)
#include "menus_and_help_test.moc"
