#include "share/ShareFixtures.h"
#include "support/TestEnv.h"

#include "app/AppDelegate.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Alert.h"
#include "platform/ui/SearchDisplay.h"
#include "platform/ui/TableView.h"
#include "share/hub/SettingsViewController.h"
#include "share/lists/UserRowCell.h"
#include "share/mentions/AtFriendsTableVC.h"
#include "share/mentions/AtListTableVC.h"
#include "share/mentions/AtListVC.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <functional>

using namespace sharetest;
using platform::Alert;

namespace {

// Bold, huge, and a picture that would block the window: shown as plain text, it is none of these.
const QString kName = QStringLiteral("<b>x</b><font size=7>big</font><img src=\"/dev/zero\">");

// A picker whose search finds what the test feeds it, without a network.
class FedMentions : public AtListTableVC {
public:
    QList<Users> found;

protected:
    void loadSuggestion() override { showFoundUsers(found); }
};

class IdleFriends : public AtFriendsTableVC {
protected:
    void loadFriends() override {}
};

class FedPicker : public AtListVC {
public:
    explicit FedPicker(FedMentions *mentions) : AtListVC(mentions, new IdleFriends, nullptr) {}
};

Users user(const QString &name)
{
    Users u;
    u.screen_name = name;
    return u;
}

// What `root` shows of `text`: every label holding it must show it as plain text; false when none holds it.
bool shownAsWritten(QWidget *root, const QString &text, QString *why)
{
    int holding = 0;
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (!label->text().contains(text))
            continue;
        ++holding;
        const bool rich = label->textFormat() == Qt::RichText ||
                          (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
        if (rich) {
            *why = QStringLiteral("shown as markup: ") + label->text();
            return false;
        }
    }
    if (holding == 0)
        *why = QStringLiteral("no label shows the name");
    return holding > 0;
}

} // namespace

// A name or message from a network, whatever markup it holds, reaches the screen as the text it is.
class TestPlainText : public QObject {
    Q_OBJECT
    std::unique_ptr<Stage> stage;

private slots:
    void init()
    {
        mirvotest::TestEnv::instance().resetHome();
        setUpNetworks(QStringLiteral("http://127.0.0.1:9/")); // nothing here reaches a network
        registerNetworks();
        stage = std::make_unique<Stage>();
        stage->app->loadTheme();
    }
    void cleanup()
    {
        for (Alert *a : Alert::openAlerts())
            a->deleteLater();
        stage.reset();
    }

    void markupStaysText_data()
    {
        QTest::addColumn<QString>("place");
        for (const char *place : {"user row", "mention search", "share rows", "settings rows", "error alert",
                                  "alert title", "action sheet title"})
            QTest::newRow(place) << QString::fromLatin1(place);
    }
    void markupStaysText()
    {
        QFETCH(QString, place);
        QString why;
        if (place == "user row") { // following, friends and recent lists of both pickers
            AvatarDict avatars;
            std::unique_ptr<QWidget> cell(makeUserRowCell(user(kName), avatars, avatarKey(0)));
            QVERIFY2(shownAsWritten(cell.get(), kName, &why), qPrintable(why));
        } else if (place == "mention search") { // the "@" row and the found users
            auto *mentions = new FedMentions;
            mentions->found = {user(kName)};
            FedPicker picker(mentions);
            picker.show();
            QLineEdit *field = picker.findChild<platform::SearchBar *>()->field();
            field->setFocus();
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, kName, Qt::NoModifier);
            platform::TableView *results = mentions->resultsTable();
            QVERIFY(results);
            QCOMPARE(mentions->numberOfRows(results), 3); // "@name", the found user, "Search All Users"
            for (int row = 0; row < 2; ++row) {
                std::unique_ptr<QWidget> cell(mentions->cellForRow(results, row));
                QVERIFY2(shownAsWritten(cell.get(), kName, &why), qPrintable(why));
            }
        } else if (place == "share rows" || place == "settings rows") { // each network's bound name
            auto &d = platform::UserDefaults::standard();
            bindSinaDefaults("someone", kName);
            for (const char *key : {"qq_user_nick", "rr_user_name", "kaixin_name", "ZOQzoneUserName"})
                d.setValue(QString::fromLatin1(key), kName);
            d.synchronize();
            std::unique_ptr<SettingsViewController> settings;
            platform::GroupedTable *table = nullptr;
            if (place == "share rows") {
                table = stage->openShare()->shareTableView;
            } else {
                settings = std::make_unique<SettingsViewController>();
                table = settings->settingsTableView;
            }
            // The rows paint their texts as plain text; what they show is their description.
            QCOMPARE(row(table, 0, 0).second, kName);
            for (QLabel *label : table->window()->findChildren<QLabel *>())
                QVERIFY2(!label->text().contains(kName) || label->textFormat() == Qt::PlainText,
                         qPrintable(label->text()));
        } else if (place == "error alert") { // a server's message
            stage->app->showErrorMsg(kName);
            QTRY_VERIFY(Alert::last());
            QVERIFY2(shownAsWritten(Alert::last(), kName, &why), qPrintable(why));
        } else if (place == "alert title") { // the network client's failure title
            Alert *alert = Alert::show(kName, QStringLiteral("detail"), {QStringLiteral("Close")});
            QVERIFY2(shownAsWritten(alert, kName, &why), qPrintable(why));
        } else if (place == "action sheet title") {
            auto *sheet =
                platform::ActionSheet::showInView(stage->root, kName, QStringLiteral("Cancel"), {}, {}, {});
            QVERIFY2(shownAsWritten(sheet, kName, &why), qPrintable(why));
            sheet->deleteLater();
        }
    }
};

MIRVO_TEST_MAIN(TestPlainText)
#include "tst_plaintext.moc"
