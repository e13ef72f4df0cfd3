/*
 * Shows the session's list of refused members in a table and turns the member's removals into
 * service requests on save. setup copies the session's list into filledFrom_ and into the data
 * source. remove only deletes rows from the data source. save compares filledFrom_ with what the
 * data source still holds, asks removeRefuse once for each user ID no longer listed, then takes
 * the removed records off the session's current list. loadView must run before setup, because
 * setup reaches the form's widgets.
 */
#include "setup/RefuseListPrefsPanel.h"

#include "ui/SystemFonts.h"
#include "ui_RefuseListPrefsPanel.h"

#include <QHeaderView>
#include <QSet>

#include <algorithm>

namespace {
// The record key that holds a member's ID, read as an int; a record without it reads as 0.
const QString kUserID = QStringLiteral("userID");
} // namespace

RefuseListPrefsPanel::RefuseListPrefsPanel(Collaborators collaborators)
    : PreferencePane({QStringLiteral("RefuseListPrefsPanel"), tr("Refuse List"),
                      tr("Change refuse list settings"), QStringLiteral("PreferencesRefuseList")},
                     collaborators.services)
    , c_(std::move(collaborators))
    , ui_(std::make_unique<Ui::RefuseListPrefsPanel>()) {}

RefuseListPrefsPanel::~RefuseListPrefsPanel() = default;

void RefuseListPrefsPanel::loadView(QWidget &view) {
    ui_->setupUi(&view);
    QTableView *table = ui_->refuseTable;
    table->setModel(&dataSource_);
    dataSource_.attachToTable(table);
    dataSource_.sortTable(table, RefuseListDataSource::kNameColumn, false);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(16);
    table->setFont(systemfonts::smallSystemFont());
    table->horizontalHeader()->setStretchLastSection(true);
    table->setColumnWidth(0, 220);
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &RefuseListPrefsPanel::tableViewSelectionDidChange);
    connect(ui_->removeButton, &QPushButton::clicked, this, &RefuseListPrefsPanel::remove);
}

void RefuseListPrefsPanel::setup(bool live) {
    // refusedUsers() is a pointer. When it is null, or the pane is not live, nothing is loaded and
    // the table keeps whatever it held.
    if (live && session().refusedUsers()) {
        filledFrom_ = *session().refusedUsers();
        dataSource_.setDataArray(filledFrom_);
        dataSource_.sortData();
        dataSource_.reloadModel();
    }
    ui_->removeButton->setEnabled(false);
}

void RefuseListPrefsPanel::tableViewSelectionDidChange() {
    ui_->removeButton->setEnabled(ui_->refuseTable->selectionModel()->hasSelection());
}

void RefuseListPrefsPanel::remove() {
    QList<int> rows;
    for (const QModelIndex &index : ui_->refuseTable->selectionModel()->selectedRows())
        rows << index.row();
    ui_->refuseTable->clearSelection();
    dataSource_.removeRecordsAt(rows);
    // The selection was cleared above, so this re-read finds it empty and disables Remove.
    tableViewSelectionDidChange();
}

void RefuseListPrefsPanel::save(bool live) {
    if (!live) return;
    // Against the list the pane showed, not the session's: a member refused while the window was open
    // (from a call prompt, say) is not in the pane's copy, and was not taken off it by the member.
    const RecordList kept = dataSource_.records();
    // taken is the filled list less one copy of each kept record, since removeOne drops only the
    // first equal map. Example: filled {A, B, B} and kept {B} give taken {A, B}.
    RecordList taken = filledFrom_;
    for (const QVariantMap &record : kept)
        taken.removeOne(record);
    QSet<qint32> asked;
    for (const QVariantMap &record : std::as_const(taken)) {
        const qint32 userID = record.value(kUserID).toInt();
        const bool stillListed = std::any_of(kept.cbegin(), kept.cend(), [userID](const QVariantMap &k) {
            return k.value(kUserID).toInt() == userID;
        });
        // An ID is skipped while any kept record still carries it, or once it has been asked for,
        // so removeRefuse runs at most once per ID. In the example above only A's ID is asked for.
        if (stillListed || asked.contains(userID)) continue;
        asked.insert(userID);
        if (c_.removeRefuse) c_.removeRefuse(userID);
    }
    // The session's list as it is now, less the records taken off in the pane.
    const RecordListPtr &refused = session().refusedUsers();
    // Starts from the session's list as it is now, or an empty one, so entries added elsewhere
    // since setup survive; each taken record removes one equal record.
    auto current = std::make_shared<RecordList>(refused ? *refused : RecordList());
    for (const QVariantMap &record : std::as_const(taken))
        current->removeOne(record);
    // A new shared list replaces the session's pointer instead of the old list being edited in
    // place.
    session().setRefusedUsers(current);
}
