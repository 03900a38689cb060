/*
 * Runs the mention picker's main list and its search. The plain table shows up to kRecentRows
 * remembered users for the login. Once a search display controller is attached, this object is its
 * delegate and data source, and each change of text filters the remembered users and asks the
 * server for suggestions. Replies are checked against m_latest tickets so only the newest search
 * shows, and they are decoded on m_parse's work thread. A pick inserts "@name " into the compose
 * view, remembers the user when a record exists, and closes the AtListVC.
 */
#include "share/mentions/AtListTableVC.h"

#include "app/Accounts.h"
#include "app/AppDelegate.h"
#include "platform/core/BusyState.h"
#include "platform/store/Bundle.h"
#include "platform/store/Localized.h"
#include "platform/ui/Label.h"
#include "platform/ui/Spinner.h"
#include "share/lists/AvatarImageView.h"
#include "share/lists/ListRequest.h"
#include "share/lists/UserRowCell.h"
#include "share/mentions/AtListVC.h"
#include "share/mentions/RecentATItem.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
using Row = MentionSearch::Row;

// A null frame leaves the geometry to a layout; the labels let clicks through to the cell.
QLabel *cellLabel(QWidget *cell, const QRect &frame, const QString &text, int pixelSize, bool bold)
{
    auto *label = new platform::Label(text, cell);
    if (!frame.isNull())
        label->setGeometry(frame);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    label->setFont(f);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

void setTextColor(QLabel *label, const QColor &color)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
}

} // namespace

AtListTableVC::AtListTableVC(QObject *parent) : platform::TableViewController(parent) {}

AtListTableVC::~AtListTableVC()
{
    // Every delegate and source pointer is cleared, so the display controller holds none to this
    // object once it is destroyed.
    if (m_display) {
        m_display->setDelegate(nullptr);
        m_display->setSearchBarDelegate(nullptr);
        m_display->setSearchResultsDataSource(nullptr);
        m_display->setSearchResultsDelegate(nullptr);
    }
}

QString AtListTableVC::loginID()
{
    const AppDelegate *d = AppDelegate::shared();
    // Without an account the recent list is read and saved under the literal "(null)".
    return d && d->mDefaultAccount ? d->mDefaultAccount->mLoginID : QStringLiteral("(null)");
}

void AtListTableVC::setDisplaySearchController(platform::SearchDisplayController *display)
{
    m_display = display;
    // A null controller is stored and nothing is wired.
    if (!display)
        return;
    display->setDelegate(this);
    display->setSearchBarDelegate(this);
    display->setSearchResultsDataSource(this);
    display->setSearchResultsDelegate(this);
}

platform::TableView *AtListTableVC::resultsTable() const
{
    return m_display ? m_display->searchResultsTableView() : nullptr;
}

void AtListTableVC::viewDidLoad()
{
    platform::TableView *table = tableView();
    table->setBackgroundBrush(Qt::white);
    table->setSeparatorLines(true);
    reloadUserList();
}

void AtListTableVC::reloadUserList()
{
    // The search field is emptied, then the remembered users are read again from storage.
    if (m_searchBar)
        m_searchBar->field()->clear();
    loadRecentAt();
}

QList<Users> AtListTableVC::loadRecentArray() const
{
    return RecentATItem::loadRecentArray(loginID());
}

void AtListTableVC::loadRecentAt()
{
    m_arrayRecent = loadRecentArray();
    // Before the view loads only the array is filled.
    if (isViewLoaded())
        tableView()->reloadData();
}

void AtListTableVC::saveRecentAtForUser(const Users &user)
{
    QString error;
    // A failed save keeps the inserted mention but tells the user the store's error text.
    if (!RecentATItem::saveRecentAtForUser(user, loginID(), QDateTime::currentDateTimeUtc(), &error))
        tellNotRemembered(error);
}

void AtListTableVC::tellNotRemembered(const QString &error)
{
    if (AppDelegate *app = AppDelegate::shared())
        app->showErrorMsg(platform::L("The mention could not be remembered: %1").arg(error));
}

QString AtListTableVC::searchText() const
{
    return m_searchBar ? m_searchBar->text() : QString();
}

MentionSearch::Rows AtListTableVC::resultRows() const
{
    MentionSearch::Rows rows;
    // Built afresh on every call, so the row kinds follow the current arrays and loading flag.
    rows.filtered = int(m_arrayFiltered.size());
    rows.suggestions = int(m_arrayUsers.size());
    rows.loading = m_isLoadingResult;
    rows.emptyText = searchText().isEmpty();
    return rows;
}

// --- The search ---

bool AtListTableVC::searchDisplayShouldReloadTableForSearchString(platform::SearchDisplayController *,
                                                                  const QString &text)
{
    // Remembered users are filtered locally at once, and the old suggestions are cleared so they
    // never sit beside newer text.
    m_arrayFiltered = MentionSearch::filterUsingMatchWithArrayString(m_arrayRecent, text);
    m_arrayUsers.clear();
    if (isViewLoaded())
        tableView()->reloadData();
    // Empty text sends no request.
    if (!text.isEmpty())
        loadSuggestion();
    return true;
}

void AtListTableVC::searchDisplayWillBeginSearch(platform::SearchDisplayController *)
{
    if (!m_searchBar)
        return;
    m_searchBar->setShowsCancelButton(true);
    // Every push button in the bar, the cancel button included, gets the flat grey style.
    for (QPushButton *button : m_searchBar->findChildren<QPushButton *>())
        button->setStyleSheet(
            QStringLiteral("QPushButton { color: rgb(98, 98, 98); background: rgb(236, 236, 236);"
                           " border: 1px solid rgb(170, 170, 170); border-radius: 5px;"
                           " font-weight: bold; }"));
}

void AtListTableVC::searchBarSearchButtonClicked(platform::SearchBar *bar)
{
    bar->resignFirstResponder();
    // A search with text fetches again; with empty text the search display closes.
    if (!bar->text().isEmpty())
        loadSuggestion();
    else if (m_display)
        m_display->setActive(false);
}

void AtListTableVC::searchBarCancelButtonClicked(platform::SearchBar *bar)
{
    bar->resignFirstResponder();
}

void AtListTableVC::scrollViewWillBeginDragging(platform::TableView *)
{
    // Scrolling the list dismisses the keyboard.
    if (m_searchBar)
        m_searchBar->resignFirstResponder();
}

void AtListTableVC::loadSuggestion()
{
    startLoadingAnimation();
    const QString query =
        QStringLiteral("search/suggestions/at_users.json?q=%1&type=0&count=%2&range=0")
            .arg(AppDelegate::urlEncode(searchText()), QString::number(MentionSearch::kSuggestionCount));
    XAuthAISHttp *request = ListRequest::make(query, this);
    // Each request takes a new ticket, and a later request makes the earlier tickets stale.
    const quint64 ticket = m_latest.start();
    request->onFinished(this, [this, ticket](platform::HttpRequest *r) { requestFinished(r, ticket); });
    request->onFailed(this, [this](platform::HttpRequest *r) { requestFailed(r); });
    request->startAsynchronous();
}

void AtListTableVC::requestFinished(platform::HttpRequest *request, quint64 ticket)
{
    request->deleteLater();
    // A stale reply is dropped before the loading flag clears, so the flag stays set for the newer
    // request.
    if (!m_latest.isLatest(ticket))
        return;
    stopLoadingAnimation();
    const auto json = ListRequest::jsonArray(request->responseData());
    // A body that is not an array ends the search with no suggestions and no message.
    if (!json)
        return;
    // The parsed array and a copy of the remembered users go to the work thread, so the task never
    // reads m_arrayRecent while the main thread changes it.
    m_parse.start([this, json = *json, recent = m_arrayRecent, ticket](const platform::BackgroundTask &task) {
        const QList<Users> users = MentionSearch::suggestionsFromArray(json, recent);
        task.post([this, users, ticket] { finishParsingUsersArrayInBackgound(users, ticket); });
    });
}

void AtListTableVC::finishParsingUsersArrayInBackgound(QList<Users> users, quint64 ticket)
{
    // Checked again because the text may have changed during the parse; a stale result is
    // discarded and the results are only redrawn.
    if (m_latest.isLatest(ticket))
        showFoundUsers(std::move(users));
    else if (platform::TableView *results = resultsTable())
        results->reloadData();
}

void AtListTableVC::showFoundUsers(QList<Users> users)
{
    m_arrayUsers = std::move(users);
    if (platform::TableView *results = resultsTable())
        results->reloadData();
}

void AtListTableVC::requestFailed(platform::HttpRequest *request)
{
    request->deleteLater();
    if (AppDelegate *d = AppDelegate::shared())
        d->showErrorMsg(request->error());
    stopLoadingAnimation();
}

void AtListTableVC::startLoadingAnimation()
{
    platform::TableView *results = resultsTable();
    // Sets the loading flag that resultRows() passes on, then redraws the results so the change
    // shows.
    if (!m_isLoadingResult)
        m_isLoadingResult = true;
    if (results)
        results->reloadData();
}

void AtListTableVC::stopLoadingAnimation()
{
    m_isLoadingResult = false;
    if (platform::TableView *results = resultsTable())
        results->reloadData();
}

void AtListTableVC::loadProfileForUser(const Users &user, FoundUser done)
{
    XAuthAISHttp *request =
        ListRequest::make(QStringLiteral("users/show.json?user_id=%1").arg(user.uid), this);
    // The pick waits for the profile, and input with it.
    auto busy = std::make_shared<platform::BusyState>();
    // One handler serves success and failure; the copy of busy it holds lasts as long as the
    // handler.
    const auto ended = [user, busy, done](platform::HttpRequest *r) {
        r->deleteLater();
        // The handler is also bound to onFailed, so it judges failure itself from the error code
        // and the finished state.
        const bool failed = r->errorCode() != platform::HttpRequest::Error::None || !r->isFinished();
        const int status = r->responseStatusCode();
        const QJsonDocument doc = QJsonDocument::fromJson(r->responseData());
        // An error object carries no "id": that is a failure, not a user.
        if (failed || status < 200 || status > 299 || !doc.isObject() ||
            !doc.object().contains(QLatin1String("id"))) {
            done(std::nullopt);
            return;
        }
        Users filled = user;
        // Copies the reply's fields into the picked user, keeping its gender.
        filled.fillFromSinaJSON(doc.object(), Users::Gender::Keep);
        done(filled);
    };
    request->onFinished(this, ended);
    request->onFailed(this, ended);
    request->startAsynchronous();
}

// --- The pick ---

QString AtListTableVC::insertMention(const QString &text, int place, const QString &screenName, int *caret)
{
    // With text "hi", place 5 and name "bob": place becomes 2, the result is "hi@bob " and the
    // caret is 7, just after the space.
    place = qBound(0, place, int(text.size()));
    QString result = text;
    result.insert(place, QLatin1Char('@') + screenName + QLatin1Char(' '));
    if (caret)
        *caret = place + int(screenName.size()) + 2;
    return result;
}

void AtListTableVC::insertAtUser(const QString &screenName)
{
    if (!m_composeTextView)
        return;
    int place = m_composeTextView->selectedLocation();
    // A negative location means the view has none; the app's stored insert location is used, or 0
    // without an app.
    if (place < 0) {
        const AppDelegate *d = AppDelegate::shared();
        place = d ? d->mTextviewInsertLocation : 0;
    }
    int caret = 0;
    m_composeTextView->setText(insertMention(m_composeTextView->text(), place, screenName, &caret));
    m_composeTextView->setSelectedLocation(caret);
    // Focus returns to the compose view with the caret after the mention.
    m_composeTextView->becomeFirstResponder();
}

void AtListTableVC::closePicker()
{
    if (m_atListVC)
        m_atListVC->dismiss();
}

// --- Rows ---

int AtListTableVC::numberOfRows(platform::TableView *table)
{
    if (table == resultsTable())
        return resultRows().count();
    // The main table shows at most kRecentRows remembered users.
    return int(qMin<qsizetype>(kRecentRows, m_arrayRecent.size()));
}

QString AtListTableVC::avatarPrefix(platform::TableView *table) const
{
    // The "r" prefix keeps result-table avatars apart from main-table ones in the one dictionary.
    return table == resultsTable() ? QStringLiteral("r") : QString();
}

AvatarImageView *AtListTableVC::avatarFor(platform::TableView *table, int row) const
{
    return avatarIn(m_dictAvatar, avatarKey(row, avatarPrefix(table)));
}

QWidget *AtListTableVC::cellForRow(platform::TableView *table, int row)
{
    // A row past the remembered list gets an empty cell.
    if (table != resultsTable())
        return row < m_arrayRecent.size()
                   ? makeUserRowCell(m_arrayRecent.at(row), m_dictAvatar, avatarKey(row))
                   : new QWidget;
    const MentionSearch::Rows rows = resultRows();
    auto *cell = new QWidget;
    switch (rows.kind(row)) {
    case Row::AtText: {
        const QString text = QLatin1Char('@') + searchText();
        cell->setAccessibleName(text);
        QLabel *label = cellLabel(cell, {}, text, 18, true);
        setTextColor(label, QColor(0, 102, 184));
        // A "›" mark on the right shows that the row leads further.
        QLabel *disclosure = cellLabel(cell, {}, QStringLiteral("\u203A"), 24, true);
        setTextColor(disclosure, QColor(128, 128, 128));
        auto *row = new QHBoxLayout(cell);
        row->setContentsMargins(10, 0, 16, 0);
        row->addWidget(label, 1);
        row->addWidget(disclosure);
        return cell;
    }
    case Row::Remembered:
        // The prepared blank cell is discarded in favour of a full user row with an avatar.
        delete cell;
        return makeUserRowCell(m_arrayFiltered.at(rows.index(row)), m_dictAvatar,
                               avatarKey(row, avatarPrefix(table)));
    case Row::Suggestion: {
        // Suggestion rows show only the name, with no avatar.
        const QString name = m_arrayUsers.at(rows.index(row)).screen_name;
        cell->setAccessibleName(name);
        auto *line = new QHBoxLayout(cell);
        line->setContentsMargins(10, 0, 10, 0);
        line->addWidget(cellLabel(cell, {}, name, 16, false));
        return cell;
    }
    case Row::Searching: {
        const QString text = platform::L("Searching...");
        cell->setAccessibleName(text);
        QLabel *label = cellLabel(cell, {}, text, 16, false);
        setTextColor(label, Qt::gray);
        auto *spinner = new platform::Spinner(cell);
        spinner->setColor(Qt::gray);
        spinner->setFixedSize(20, 20);
        // Started here, the spinner animates for as long as the row is shown.
        spinner->startAnimating();
        auto *line = new QHBoxLayout(cell);
        line->addStretch(1);
        line->addWidget(spinner);
        line->addSpacing(8);
        line->addWidget(label);
        line->addStretch(1);
        return cell;
    }
    case Row::SearchAll: {
        const QString text = platform::L("Search All Users");
        cell->setAccessibleName(text);
        cell->setAutoFillBackground(true);
        QPalette pal = cell->palette();
        // The bundle image tiles the cell background when found; otherwise the palette's default
        // stays.
        const QImage pattern = platform::Bundle::image(QStringLiteral("images/Mirvo_At_But"));
        if (!pattern.isNull())
            pal.setBrush(QPalette::Window, QBrush(pattern));
        cell->setPalette(pal);
        QLabel *label = cellLabel(cell, {}, text, 16, true);
        label->setAlignment(Qt::AlignCenter);
        setTextColor(label, Qt::gray);
        auto *line = new QHBoxLayout(cell);
        line->addWidget(label);
        return cell;
    }
    case Row::None:
        break;
    }
    return cell;
}

bool AtListTableVC::willSelectRow(platform::TableView *table, int row)
{
    // Only the results' Searching row refuses selection.
    return table != resultsTable() || resultRows().kind(row) != Row::Searching;
}

void AtListTableVC::didSelectRow(platform::TableView *table, int row)
{
    if (table != resultsTable()) {
        // Rows beyond the remembered list do nothing.
        if (row >= m_arrayRecent.size())
            return;
        const Users user = m_arrayRecent.at(row);
        insertAtUser(user.screen_name);
        saveRecentAtForUser(user);
        closePicker();
        return;
    }
    const MentionSearch::Rows rows = resultRows();
    switch (rows.kind(row)) {
    case Row::AtText:
        // The typed text is inserted as it stands and, having no user record, is not remembered.
        insertAtUser(searchText());
        closePicker();
        break;
    case Row::Remembered: {
        const Users user = m_arrayFiltered.at(rows.index(row));
        insertAtUser(user.screen_name);
        saveRecentAtForUser(user);
        closePicker();
        break;
    }
    case Row::Suggestion: {
        const Users user = m_arrayUsers.at(rows.index(row));
        insertAtUser(user.screen_name);
        // The name is inserted at once; the user is remembered only when completeFoundUser yields
        // a record, and the picker closes either way.
        completeFoundUser(user, [this](std::optional<Users> known) {
            if (known) {
                // Appended in memory too, so the next filter finds this user without reading
                // storage again.
                m_arrayRecent.append(*known);
                saveRecentAtForUser(*known);
            }
            closePicker();
        });
        break;
    }
    case Row::SearchAll:
        searchAllUsers();
        break;
    case Row::Searching:
    case Row::None:
        break;
    }
}

void AtListTableVC::completeFoundUser(const Users &user, FoundUser done)
{
    // A user with an avatar URL counts as complete; one without it has its profile fetched first.
    if (!user.profile_image_url.isEmpty())
        done(user);
    else
        loadProfileForUser(user, std::move(done));
}

void AtListTableVC::searchAllUsers()
{
    if (m_atListVC)
        m_atListVC->showSearchResult(searchText());
}

void AtListTableVC::setMAtListVC(AtListVC *picker)
{
    m_atListVC = picker;
}

AtListVC *AtListTableVC::mAtListVC() const
{
    return m_atListVC;
}
