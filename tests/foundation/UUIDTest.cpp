/*
 * Checks that uniqueString gives upper-case UUID text in 8-4-4-4-12 form and that 100 calls give
 * 100 distinct values.
 */
#include "foundation/UUID.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

TEST(UniqueString, IsAnUpperCaseUUIDAndNew) {
    const QRegularExpression form(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    QSet<QString> seen;
    for (int i = 0; i < 100; ++i) {
        const QString id = uuid::uniqueString();
        EXPECT_TRUE(form.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 100);
}
