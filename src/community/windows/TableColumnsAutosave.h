#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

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
    // Writes a pending change now.
    void save();

private:
    QPointer<QTableView> table_;
    QString name_;
    QTimer writeTimer_;
    bool restoring_ = false;
};
