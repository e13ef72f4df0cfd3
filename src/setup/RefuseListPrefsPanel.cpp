#include "setup/RefuseListPrefsPanel.h"

#include "ui/SystemFonts.h"
#include "ui_RefuseListPrefsPanel.h"

#include <QHeaderView>

namespace {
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
    if (live && session().refusedUsers()) {
        dataSource_.setDataArray(*session().refusedUsers());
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
    tableViewSelectionDidChange();
}

void RefuseListPrefsPanel::save(bool live) {
    if (!live) return;
    const RecordList kept = dataSource_.records();
    if (const RecordListPtr &refused = session().refusedUsers()) {
        for (const QVariantMap &record : *refused) {
            const qint32 userID = record.value(kUserID).toInt();
            const bool stays = std::any_of(kept.cbegin(), kept.cend(), [userID](const QVariantMap &k) {
                return k.value(kUserID).toInt() == userID;
            });
            if (!stays && c_.removeRefuse) c_.removeRefuse(userID);
        }
    }
    session().setRefusedUsers(std::make_shared<RecordList>(kept));
}
