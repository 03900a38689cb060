#pragma once
#include "platform/ui/TableView.h"

#include <QPointer>
#include <QWidget>

class QLineEdit;
class QPushButton;

namespace platform {

class SearchBar;
class SearchDisplayController;

// What a search bar tells about its editing. Main thread only; the delegate is not owned.
class SearchBarDelegate {
public:
    virtual ~SearchBarDelegate() = default;
    virtual void searchBarTextDidChange(SearchBar *bar, const QString &text);
    virtual void searchBarSearchButtonClicked(SearchBar *bar); // Return in the field
    virtual void searchBarCancelButtonClicked(SearchBar *bar);
};

// A one-line search field with a magnifier and an optional Cancel button.
class SearchBar : public QWidget {
    Q_OBJECT
public:
    explicit SearchBar(QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text); // tells the delegate like typing does
    void setPlaceholder(const QString &text);
    void setDelegate(SearchBarDelegate *delegate) { m_delegate = delegate; }
    void setTintColor(const QColor &color);
    void setShowsCancelButton(bool on);
    bool showsCancelButton() const { return m_showsCancel; }
    QPushButton *cancelButton() const { return m_cancel; }
    QLineEdit *field() const { return m_field; }
    void resignFirstResponder();
    void becomeFirstResponder();

signals:
    void beganEditing();

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void nameClearButton();
    void layout();
    QLineEdit *m_field;
    QPushButton *m_cancel;
    QColor m_tint{216, 216, 216};
    bool m_showsCancel = false;
    SearchBarDelegate *m_delegate = nullptr;
};

// What a search display asks its delegate.
class SearchDisplayDelegate {
public:
    virtual ~SearchDisplayDelegate() = default;
    // True redraws the results table.
    virtual bool searchDisplayShouldReloadTableForSearchString(SearchDisplayController *display,
                                                               const QString &text);
    virtual void searchDisplayWillBeginSearch(SearchDisplayController *display);
    virtual void searchDisplayWillEndSearch(SearchDisplayController *display);
};

// Drives a search bar over a list: while active, a results table is laid over the list area (the frame
// given in the overlay parent's coordinates) with a dim cover while the text is empty; editing the bar
// activates it, its Cancel button ends it. The results table's data source and delegate are the caller's.
class SearchDisplayController : public QObject, public SearchBarDelegate {
    Q_OBJECT
public:
    SearchDisplayController(SearchBar *bar, QWidget *overlayParent, QObject *parent = nullptr);
    ~SearchDisplayController() override;

    SearchBar *searchBar() const { return m_bar; }
    TableView *searchResultsTableView() const { return m_results; }
    void setDelegate(SearchDisplayDelegate *delegate) { m_delegate = delegate; }
    // Also receives the bar's own messages after the display has handled them.
    void setSearchBarDelegate(SearchBarDelegate *delegate) { m_barDelegate = delegate; }
    void setSearchResultsDataSource(TableViewDataSource *dataSource);
    void setSearchResultsDelegate(TableViewDelegate *delegate);
    void setResultsFrame(const QRect &frame);
    // Keeps the results above these views and below the ones given to keepBelow.
    void keepResultsBelow(QWidget *view) { m_below = view; }

    bool isActive() const { return m_active; }
    void setActive(bool active, bool animated = true);

    void searchBarTextDidChange(SearchBar *bar, const QString &text) override;
    void searchBarSearchButtonClicked(SearchBar *bar) override;
    void searchBarCancelButtonClicked(SearchBar *bar) override;

private:
    void showOverlay();

    QPointer<SearchBar> m_bar;
    QPointer<QWidget> m_overlayParent;
    QPointer<TableView> m_results;
    QPointer<QWidget> m_dim;
    QPointer<QWidget> m_below;
    QRect m_frame;
    SearchDisplayDelegate *m_delegate = nullptr;
    SearchBarDelegate *m_barDelegate = nullptr;
    bool m_active = false;
};

} // namespace platform
