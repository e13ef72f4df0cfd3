/*
 * Implements a table model whose rows are records and whose sort follows header clicks. A click
 * maps the section to a column identifier and picks the direction. sortTable then saves the
 * selected records by identity, stable-sorts through compareRecords, resets the model and
 * reselects those records. The click path also stores the column and direction in the user
 * defaults under the table's autosave name. Records compare by the primary column, then the
 * optional secondary column, then the uuid key. Derived classes supply records through dataArray
 * or replace the four row accessors.
 */
#include "ui/SortingTableDelegate.h"

#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <algorithm>

namespace {

// Keys of the map stored for each table; restoreSortingState reads the same two.
const QString kColumnKey = QStringLiteral("column");
const QString kDescendingKey = QStringLiteral("descending");

// Reduces a comparison's magnitude to its sign: -7 gives -1.
int sign(qint64 value) {
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

// A QByteArray counts as text and is compared through its toString() form.
bool isText(const QVariant &value) {
    return value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray;
}

// Bool counts as a number, so true compares as 1 against other numbers.
bool isNumber(const QVariant &value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

// Values of one kind compare by their kind: texts without regard to case, numbers by value, dates by
// time. Values of different kinds keep one fixed order between the kinds, so the order stays
// consistent whatever a column holds.
int kindRank(const QVariant &value) {
    // Numbers come before texts, texts before dates, and dates before anything else: 5 sorts
    // before "a".
    if (isNumber(value)) return 0;
    if (isText(value)) return 1;
    if (value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDate) return 2;
    return 3;
}

int compareValues(const QVariant &x, const QVariant &y) {
    const int rankX = kindRank(x);
    const int rankY = kindRank(y);
    // Values of different kinds order by rank alone, so a number is never compared with a date by
    // value.
    if (rankX != rankY) return rankX < rankY ? -1 : 1;
    switch (rankX) {
    case 0: {
        // Every numeric kind goes through double, so an int 2 and a double 2.0 compare equal.
        const double a = x.toDouble();
        const double b = y.toDouble();
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    case 1:
        return sign(QString::compare(x.toString(), y.toString(), Qt::CaseInsensitive));
    case 2: {
        const QDateTime a = x.toDateTime();
        const QDateTime b = y.toDateTime();
        return a < b ? -1 : (b < a ? 1 : 0);
    }
    default:
        // Other kinds fall back to their text form; a value with no text form compares as an empty
        // string.
        return sign(QString::compare(x.toString(), y.toString(), Qt::CaseInsensitive));
    }
}

// A value is missing when the record has no entry or a null one.
std::optional<QVariant> valueOf(const SortingTableDelegate::ValueOf &record, const QString &key) {
    QVariant value = record(key);
    if (!value.isValid() || value.isNull()) return std::nullopt;
    return value;
}

// Present values first, in their order; a missing value after every present one.
int comparePresence(const std::optional<QVariant> &x, const std::optional<QVariant> &y) {
    if (!x && !y) return 0;
    if (!y) return -1;
    if (!x) return 1;
    return compareValues(*x, *y);
}

} // namespace

SortingTableDelegate::SortingTableDelegate(QStringList columnIdentifiers, QObject *parent)
    : QAbstractTableModel(parent)
    , columnIdentifiers_(std::move(columnIdentifiers)) {}

int SortingTableDelegate::compareRecords(const QVariantMap &a, const QVariantMap &b,
                                         const SortingTableDelegate *context) {
    return compareRecordsBy([&a](const QString &key) { return a.value(key); },
                            [&b](const QString &key) { return b.value(key); }, context);
}

int SortingTableDelegate::compareRecordsBy(const ValueOf &a, const ValueOf &b,
                                           const SortingTableDelegate *context) {
    // With no sort column every pair compares equal, so the stable sort keeps the current order.
    if (!context || !context->sortColumn()) return 0;
    const QString &primary = *context->sortColumn();
    // Descending swaps the records instead of negating the result, so missing values, which
    // comparePresence puts after present ones, come first in a descending sort.
    const ValueOf &x = context->sortDescending() ? b : a;
    const ValueOf &y = context->sortDescending() ? a : b;
    const std::optional<QVariant> px = valueOf(x, primary);
    const std::optional<QVariant> py = valueOf(y, primary);
    // Records that both lack the sort value are alike, whatever else they hold.
    if (!px && !py) return 0;
    // A nonzero order decides; equal values fall through to the secondary column.
    if (const int order = comparePresence(px, py)) return order;
    // The secondary column has its own direction, applied by the same swap.
    if (const auto &secondary = context->secondarySortColumn()) {
        const ValueOf &u = context->secondarySortDescending() ? b : a;
        const ValueOf &v = context->secondarySortDescending() ? a : b;
        // A missing secondary value sorts as a missing primary one does, so ties keep one order.
        if (const int order = comparePresence(valueOf(u, *secondary), valueOf(v, *secondary))) return order;
    }
    // The last tie-break is always ascending; a record without one comes after those with one.
    const auto ua = valueOf(a, uuidKey);
    const auto ub = valueOf(b, uuidKey);
    // Two records without a uuid compare equal, so stable_sort leaves them in their previous
    // relative order.
    if (!ua && !ub) return 0;
    if (!ub) return -1;
    if (!ua) return 1;
    // The uuid compares as case-insensitive text, so "ABC" and "abc" tie.
    return sign(QString::compare(ua->toString(), ub->toString(), Qt::CaseInsensitive));
}

void SortingTableDelegate::attachToTable(QTableView *tableView) {
    if (!tableView) return;
    // The view's own sorting is turned off, so a header click sorts only through this delegate.
    tableView->setSortingEnabled(false);
    QHeaderView *header = tableView->horizontalHeader();
    // Sections must be clickable for sectionClicked to be emitted.
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(sortColumn_.has_value());
    connect(header, &QHeaderView::sectionClicked, this,
            [this, tableView](int section) { tableViewDidClickTableColumn(tableView, section); });
}

void SortingTableDelegate::tableViewDidClickTableColumn(QTableView *tableView, int column) {
    // Sections outside the identifier list, including -1, are ignored.
    if (column < 0 || column >= columnIdentifiers_.size()) return;
    tableView->setFocus(Qt::MouseFocusReason);
    sortTable(tableView, columnIdentifiers_[column]);
}

void SortingTableDelegate::sortTable(QTableView *tableView, const QString &column) {
    bool descending = false;
    // Clicking the current column flips its direction; another column takes the direction it last
    // had, ascending at first: Name ascending, click Name gives descending, click Date gives
    // ascending, click Name gives descending again.
    if (sortColumn_ == column)
        descending = !sortDescending_;
    else
        descending = columnDirections_.value(column, false);
    sortTable(tableView, column, descending);
    // Only this click path stores the state; the three-argument overload does not.
    saveSortingState(tableView);
}

void SortingTableDelegate::showIndicator(QTableView *tableView, const QString &column) const {
    if (!tableView) return;
    QHeaderView *header = tableView->horizontalHeader();
    const int section = columnWithIdentifier(column);
    // A column the table lacks hides the indicator rather than marking some other section.
    header->setSortIndicatorShown(section >= 0);
    if (section >= 0)
        header->setSortIndicator(section, sortDescending_ ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void SortingTableDelegate::sortTable(QTableView *tableView, const QString &column, bool isDescending) {
    sortDescending_ = isDescending;
    if (sortColumn_ != column) sortColumn_ = column;
    showIndicator(tableView, column);
    // Saved by record identity before sorting, because the sort changes row numbers.
    const Selection selection = saveSelectionFromTable(tableView);
    sortData();
    // The reset tells views that every row may have moved; it drops the view's selection, which is
    // why the selection is restored afterwards.
    reloadModel();
    restoreSelection(selection, tableView, true);
    // Remembered, so a later click on this column after another one resumes this direction.
    columnDirections_.insert(column, isDescending);
}

void SortingTableDelegate::sortData() {
    sortRecords();
}

int SortingTableDelegate::recordCount() const {
    const Records *records = constDataArray();
    // No records list counts as zero rows.
    return records ? int(records->size()) : 0;
}

QVariant SortingTableDelegate::recordValue(int row, const QString &key) const {
    const Record record = recordAt(row);
    return record ? record->value(key) : QVariant();
}

const void *SortingTableDelegate::recordIdentity(int row) const {
    // The address of the map that the shared_ptr holds does not change when the list is reordered.
    return recordAt(row).get();
}

void SortingTableDelegate::sortRecords() {
    Records *records = dataArray();
    if (!records) return;
    // stable_sort keeps records that compare equal in their prior order, so ties stay steady
    // across re-sorts.
    std::stable_sort(records->begin(), records->end(),
                     [this](const Record &a, const Record &b) { return compareRecords(*a, *b, this) < 0; });
}

SortingTableDelegate::Selection SortingTableDelegate::saveSelectionFromTable(const QTableView *tableView) {
    Selection selection;
    if (!tableView || !tableView->selectionModel()) return selection;
    const int count = recordCount();
    for (const QModelIndex &index : tableView->selectionModel()->selectedRows())
        if (index.row() < count) selection.insert(recordIdentity(index.row()));
    return selection;
}

void SortingTableDelegate::restoreSelection(const Selection &selection, QTableView *tableView, bool refresh) {
    if (!tableView || !tableView->selectionModel()) return;
    // Clearing first leaves records that are no longer listed unselected.
    tableView->clearSelection();
    int last = -1;
    const int count = recordCount();
    for (int row = 0; row < count; ++row) {
        if (!selection.contains(recordIdentity(row))) continue;
        // Column 0 combined with the Rows flag selects the whole row.
        tableView->selectionModel()->select(index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        last = row;
    }
    // With nothing reselected, last stays -1 and the view scrolls to row 0; otherwise it scrolls
    // to the last selected row.
    if (refresh && rowCount() > 0) tableView->scrollTo(index(std::max(last, 0), 0));
}

QString SortingTableDelegate::sortingStateKey(const QTableView *tableView) {
    // A null view, or one without the autosaveName property, gives the key with an empty name, the
    // same key for every such view.
    const QString name = tableView ? tableView->property(kAutosaveNameProperty).toString() : QString();
    return QStringLiteral("Table Sorting State %1").arg(name);
}

void SortingTableDelegate::saveSortingState(const QTableView *tableView) const {
    // While nothing is sorted, nothing is written and any earlier saved state stays.
    if (!sortColumn_) return;
    UserDefaults::standardUserDefaults().setObject(
        QVariantMap{{kColumnKey, *sortColumn_}, {kDescendingKey, sortDescending_}},
        sortingStateKey(tableView));
}

void SortingTableDelegate::restoreSortingState(QTableView *tableView) {
    const QVariantMap state =
        UserDefaults::standardUserDefaults().dictionaryForKey(sortingStateKey(tableView));
    const QString column = state.value(kColumnKey).toString();
    // A state naming a column the table no longer has is left alone.
    if (column.isEmpty() || columnWithIdentifier(column) < 0) return;
    // Sorting through the three-argument overload does not write the state back.
    sortTable(tableView, column, state.value(kDescendingKey).toBool());
}

int SortingTableDelegate::rowCount(const QModelIndex &parent) const {
    // A flat table: a valid parent has no rows or columns.
    return parent.isValid() ? 0 : recordCount();
}

int SortingTableDelegate::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(columnIdentifiers_.size());
}

QVariant SortingTableDelegate::data(const QModelIndex &index, int role) const {
    // Only display text is served; other roles and out-of-range cells get an invalid QVariant.
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    if (index.row() >= recordCount() || index.column() >= columnIdentifiers_.size()) return {};
    return recordValue(index.row(), columnIdentifiers_[index.column()]);
}

QVariant SortingTableDelegate::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0) return {};
    // Titles take precedence where given; columns past the end of the titles show their
    // identifiers.
    if (section < columnTitles_.size()) return columnTitles_[section];
    return section < columnIdentifiers_.size() ? QVariant(columnIdentifiers_[section]) : QVariant();
}

void SortingTableDelegate::reloadModel() {
    // The begin and end pair is empty because the records are already reordered in place.
    beginResetModel();
    endResetModel();
}

SortingTableDelegate::Record SortingTableDelegate::recordAt(int row) const {
    const Records *records = constDataArray();
    // Out-of-range rows give a null Record, which callers test before use.
    if (!records || row < 0 || row >= records->size()) return nullptr;
    return records->at(row);
}
