#pragma once

#include "messages/QMManager.h"
#include "ui/SortingTableDelegate.h"

#include <functional>

// What the inbox and outbox lists share: the rows are the header records of one message box, in the
// box's own list (sorted in place, so a row number is a position in the box), and the columns are
// record keys. The name column comes first and carries the subject as its description.
class QMListDataSource : public SortingTableDelegate {
    Q_OBJECT
public:
    static inline const QString nameColumn = QStringLiteral("name");
    static inline const QString messageTypeColumn = QStringLiteral("messageType");
    static inline const QString hasAudioColumn = QStringLiteral("hasAudio");
    static inline const QString subjectColumn = QStringLiteral("subject");
    static inline const QString dateColumn = QStringLiteral("date");

    // The box whose messages are listed; none without a session.
    using BoxProvider = std::function<QMManager *()>;

    QMListDataSource(BoxProvider box, const QString &nameTitle, QObject *parent = nullptr);

    QMManager *box() const { return box_ ? box_() : nullptr; }
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    int recordCount() const override;
    QVariant recordValue(int row, const QString &key) const override;
    const void *recordIdentity(int row) const override;
    void sortRecords() override;
    // The header record of a row, or none.
    QMRecord recordAt(int row) const;

    // The date a row shows: receivedDate, else date; an empty text without either.
    static QString dateText(const QMHeader &record);

protected:
    virtual QPixmap typeIcon(const QMHeader &record) const = 0;
    // The row's text colour and font; none keeps the table's.
    virtual QVariant foreground(const QMHeader &record) const {
        (void)record;
        return {};
    }
    virtual QVariant font(const QMHeader &record) const {
        (void)record;
        return {};
    }

private:
    BoxProvider box_;
};
