// A format of one's own in the window: read from the settings folder's formats/ as the program
// does at start-up, offered after today's formats, and chosen like any other.
#include <filesystem>
#include <fstream>

#include "app/core/user_format_files.h"
#include "gui_test_support.h"
#include "profiles/format_list.h"

using namespace vellasto;
using namespace vellasto::test;

// Follows a format described in a JSON file from the settings folder into the window's format list
// and on to the codec and bitrate boxes. The files are written and loaded before the window is
// created, because the window fills its list while starting. The new format is then selected by
// index like a built-in one.
class UserFormatsTest : public QObject {
    Q_OBJECT
private slots:
    void OfferedAfterTodaysFormatsAndChosen() {
        TempConfig config;
        const std::string folder = UserFormatsFolder();
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/vp8.json") << R"J({
            "name": "WebM - VP8 / Vorbis (mine)", "extension": "webm", "container": "webm",
            "video": {"codec": "libvpx", "crf": [8, 12, 16, 24, 32]},
            "audio": {"codec": "libvorbis", "bitrate": [192, 160, 128, 96, 64]}})J";
        std::ofstream(folder + "/bad.json") << "{}";
        // Two files were written, but the empty object in bad.json describes no format and is left
        // out without stopping the other.
        QCOMPARE(LoadUserFormats(folder).size(), size_t{1});

        WindowUnderTest w;
        QComboBox* formats = w->ComboOutputFormat;
        const int count = static_cast<int>(kFormatListLineCount);
        // The two extra lines are a separator at index count and the new format at count + 1.
        QCOMPARE(formats->count(), count + 2);
        QCOMPARE(formats->itemText(count - 1), QStringLiteral("Opus - Audio"));
        QVERIFY(IsSeparatorLine(formats->itemText(count).toStdString()));
        QCOMPARE(formats->itemText(count + 1), QStringLiteral("WebM - VP8 / Vorbis (mine)"));

        formats->setCurrentIndex(count + 1);
        QCOMPARE(QString::fromStdString(w->Model().OutputExt()), QStringLiteral("WEBM"));
        QCOMPARE(w->ComboVideoCodec->currentText(), QStringLiteral("VP8"));
        // The middle one of the five values is chosen: 16 from the crf list and 128 from the audio
        // bitrates.
        QCOMPARE(w->ComboVideoBitrate->currentText(), QStringLiteral("CRF 16"));
        QCOMPARE(w->ComboAudioBitrate->currentText(), QStringLiteral("128 Kbps"));
        QVERIFY(w->ComboVideoSize->isEnabled());

        if (const QByteArray shot = qgetenv("VELLASTO_USER_FORMAT_SHOT"); !shot.isEmpty())
            w->grab().save(QString::fromLocal8Bit(shot));
        // The loaded formats are not tied to this window, so they are emptied for whatever follows
        // in the process.
        SetUserFormats({});
    }
};

VELLASTO_GUI_TEST_MAIN(UserFormatsTest)
#include "user_formats_test.moc"
