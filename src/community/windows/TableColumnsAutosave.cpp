#include "community/windows/TableColumnsAutosave.h"

#include "platform/UserDefaults.h"

#include <QHeaderView>
#include <QTableView>

TableColumnsAutosave::TableColumnsAutosave(QTableView *table)
    : QObject(table)
    , header_(table ? table->horizontalHeader() : nullptr) {
    if (!table) qFatal("TableColumnsAutosave needs its table");
    writeTimer_.setSingleShot(true);
    writeTimer_.setInterval(kWriteDelayMs);
    connect(&writeTimer_, &QTimer::timeout, this, &TableColumnsAutosave::save);
    // A drag of a column's edge changes its width many times: one write once it rests.
    const auto changed = [this] {
        if (!name_.isEmpty() && !restoring_) writeTimer_.start();
    };
    connect(header_, &QHeaderView::sectionMoved, this, changed);
    connect(header_, &QHeaderView::sectionResized, this, changed);
    connect(header_, &QHeaderView::sortIndicatorChanged, this, changed);
}

TableColumnsAutosave::~TableColumnsAutosave() {
    savePending();
}

void TableColumnsAutosave::savePending() {
    if (writeTimer_.isActive()) save();
}

QString TableColumnsAutosave::defaultsKey(const QString &name) {
    return QStringLiteral("NSTableView Columns %1").arg(name);
}

void TableColumnsAutosave::setAutosaveName(const QString &name) {
    savePending(); // what changed under the last name stays with it
    name_ = name;
    if (name.isEmpty() || !header_) return;
    const QByteArray state = UserDefaults::standardUserDefaults().dataForKey(defaultsKey(name));
    if (state.isEmpty()) return;
    restoring_ = true;
    // A state that does not read back leaves the columns as they are.
    header_->restoreState(state);
    restoring_ = false;
}

void TableColumnsAutosave::save() {
    writeTimer_.stop();
    if (name_.isEmpty() || !header_) return;
    UserDefaults::standardUserDefaults().setObject(header_->saveState(), defaultsKey(name_));
}
