#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QHeaderView;
class QTableView;

// Keeps a table's columns as the member leaves them (their order, widths, hidden columns and the sort)
// in the user defaults under the table's autosave name: read back when the name is given, written
// shortly after every change. Before a name is given nothing is kept. Main thread only.
class TableColumnsAutosave : public QObject {
    Q_OBJECT
public:
    static constexpr int kWriteDelayMs = 300;

    explicit TableColumnsAutosave(QTableView *table);
    ~TableColumnsAutosave() override;

    // Takes the columns saved under the name, if any, and keeps later changes under it.
    void setAutosaveName(const QString &name);
    const QString &autosaveName() const { return name_; }
    // The defaults key the columns are kept under.
    static QString defaultsKey(const QString &name);
    // Writes the columns now.
    void save();
    // Writes a change that waits for its write; its owner calls this before the table goes, since by the
    // time this object goes with the table the header may have gone first.
    void savePending();

private:
    // The table's header, which holds the columns: a pending change is written when this goes with the
    // table, and by then the table is no table any more while its header still is one.
    QPointer<QHeaderView> header_;
    QString name_;
    QTimer writeTimer_;
    bool restoring_ = false;
};
