/*
 * Shows address-book people in a two-column tree and reads back which of their addresses are
 * chosen; setPeople keeps a copy whose positions match the top-level rows, and selectedPeople
 * walks both together.
 */
#include "messages/windows/PeoplePicker.h"

#include <QHeaderView>
#include <algorithm>

PeoplePicker::PeoplePicker(QWidget *parent)
    : QTreeWidget(parent) {
    setColumnCount(2);
    setHeaderLabels({tr("Name"), tr("E-mail")});
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setIndentation(0);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    header()->setStretchLastSection(true);
    header()->setSectionResizeMode(0, QHeaderView::Interactive);
}

void PeoplePicker::setPeople(const QList<AddressBook::Person> &people) {
    clear();
    people_ = people;
    QList<QTreeWidgetItem *> rows;
    rows.reserve(people.size());
    for (const AddressBook::Person &person : people) {
        // With no addresses, value(0) gives an empty string, so the person still gets a row.
        auto *row = new QTreeWidgetItem(QStringList{person.name, person.emailAddresses.value(0)});
        for (qsizetype i = 1; i < person.emailAddresses.size(); ++i)
            row->addChild(new QTreeWidgetItem(QStringList{QString(), person.emailAddresses.at(i)}));
        rows << row;
    }
    addTopLevelItems(rows);
    // Users cannot expand rows, so the child rows holding further addresses are opened here once
    // or they stay hidden.
    expandAll();
    resizeColumnToContents(0);
}

QList<PeoplePicker::Selection> PeoplePicker::selectedPeople() const {
    QList<Selection> chosen;
    for (int i = 0; i < topLevelItemCount() && i < people_.size(); ++i) {
        const QTreeWidgetItem *row = topLevelItem(i);
        Selection selection{people_.at(i).emailAddresses, {}};
        if (row->isSelected()) selection.selectedIdentifiers << 0;
        for (int k = 0; k < row->childCount(); ++k)
            if (row->child(k)->isSelected()) selection.selectedIdentifiers << k + 1;
        if (!selection.selectedIdentifiers.isEmpty()) chosen << selection;
    }
    return chosen;
}
